"""Converts the workbook that the real pvxout writes back into CSV with
LibreOffice headless, where it is installed, and checks that every field
comes back as written, the leading zeros of ZIP codes and telephone numbers
kept. LibreOffice is no package that the CI installs: without soffice on the
PATH the test exits 77 (skipped).

Usage: libreoffice_xlsx_test.py PVXOUT
"""
import csv
import os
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


def main():
    pvxout = sys.argv[1]
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        print("LibreOffice (soffice) is not installed: skipped")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as folder:
        records = b"".join(formats.contact_record(contact, "cp437") for contact in CONTACTS)
        data = formats.convert(pvxout, folder, "xlsx", None, "cp437", records)
        workbook = os.path.join(folder, "contacts.xlsx")
        with open(workbook, "wb") as f:
            f.write(data)
        # A profile of its own, so that a LibreOffice the user has open is not asked.
        profile = "-env:UserInstallation=file://" + os.path.join(folder, "profile")
        subprocess.run([soffice, profile, "--headless", "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", folder, workbook],
                       check=True, stdout=subprocess.DEVNULL, timeout=300)
        with open(os.path.join(folder, "contacts.csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
    assert rows[0] == formats.COLUMNS, rows[0]
    assert len(rows) == len(CONTACTS) + 1, rows
    for number, (row, contact) in enumerate(zip(rows[1:], CONTACTS), start=1):
        want = [formats.phone(contact) if name == "PHONE" else formats.shown(contact[name])
                for name in formats.COLUMNS]
        assert row == want, (number, row, want)
    print("xlsx: %d contacts read back by LibreOffice as written" % len(CONTACTS))


if __name__ == "__main__":
    main()
