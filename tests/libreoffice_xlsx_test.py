"""Converts the workbook that the real pvxout writes back into CSV with
LibreOffice headless, where it is installed, and checks that every field
comes back as written, the leading zeros of ZIP codes and telephone numbers
kept; then the workbook of text that looks like the character escapes that
LibreOffice decodes (of one to four hex digits) and of random text of the
signs they are made of, whose every cell must come back as pvxout's CSV of
the same file gives it (but for the line ends of a cell of more than one
line, which LibreOffice keeps as line breaks). Without soffice on the PATH the test exits 77
(skipped).

Usage: libreoffice_xlsx_test.py PVXOUT
"""
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile

import text_formats_test as formats

# Besides the contacts that every text format is read back with, text that
# the workbook escapes: what looks like one of Excel's own escapes, and
# blanks and tabs at a cell's ends.
CONTACTS = formats.CONTACTS + [
    dict({name: "" for name, _ in formats.WIDTHS}, LAST_NAME=" lead", COMPANY="x_x0041_y_x00",
         NOTES="tab\tend\t"),
]


def as_lines(field):
    """`field` as LibreOffice holds the text of a cell that has an LF: as lines,
    with each CR LF, LF CR, CR or LF between them one line end, an LF."""
    return re.sub("\r\n|\n\r|\r|\n", "\n", field) if "\n" in field else field


def libreoffice_rows(soffice, folder, data):
    """The rows of workbook `data` as LibreOffice converts it into CSV."""
    workbook = os.path.join(folder, "contacts.xlsx")
    with open(workbook, "wb") as f:
        f.write(data)
    converted = os.path.join(folder, "contacts.csv")
    if os.path.exists(converted):
        os.remove(converted)
    # A profile of its own, so that a LibreOffice the user has open is not asked.
    profile = "-env:UserInstallation=file://" + os.path.join(folder, "profile")
    subprocess.run([soffice, profile, "--headless", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", folder, workbook],
                   check=True, stdout=subprocess.DEVNULL, timeout=300)
    with open(converted, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def main():
    pvxout = sys.argv[1]
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        print("LibreOffice (soffice) is not installed: skipped")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as folder:
        records = b"".join(formats.contact_record(contact, "cp437") for contact in CONTACTS)
        rows = libreoffice_rows(soffice, folder,
                                formats.convert(pvxout, folder, "xlsx", None, "cp437", records))
        assert rows[0] == formats.COLUMNS, rows[0]
        assert len(rows) == len(CONTACTS) + 1, rows
        for number, (row, contact) in enumerate(zip(rows[1:], CONTACTS), start=1):
            want = [formats.phone(contact) if name == "PHONE" else formats.shown(contact[name])
                    for name in formats.COLUMNS]
            assert row == want, (number, row, want)
        # One workbook of the escape-like texts and random text, which LibreOffice takes
        # some seconds to open.
        contacts = formats.ESCAPE_LIKE_CONTACTS + formats.random_contacts(0, 1000)
        records = b"".join(formats.contact_record(contact, "cp437") for contact in contacts)
        csv_rows = formats.read_csv(formats.convert(pvxout, folder, "csv", None, "cp437", records))
        rows = libreoffice_rows(soffice, folder,
                                formats.convert(pvxout, folder, "xlsx", None, "cp437", records))
        csv_rows = [[as_lines(field) for field in row] for row in csv_rows]
        formats.check_cells_as_csv(rows, csv_rows, "escape-like and random text")
    print("xlsx: %d contacts read back by LibreOffice as written, and %d escape-like texts and"
          " 1,000 random contacts as their CSV" % (len(CONTACTS), len(formats.ESCAPE_LIKE_TEXTS)))


if __name__ == "__main__":
    main()
