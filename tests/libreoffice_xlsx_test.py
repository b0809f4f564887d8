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


def main():
    pvxout = sys.argv[1]
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        print("LibreOffice (soffice) is not installed: skipped")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as folder:
        data = formats.convert(pvxout, folder, "xlsx", None, "cp437")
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
    assert len(rows) == len(formats.CONTACTS) + 1, rows
    for number, (row, contact) in enumerate(zip(rows[1:], formats.CONTACTS), start=1):
        want = [formats.phone(contact) if name == "PHONE" else contact[name]
                for name in formats.COLUMNS]
        assert row == want, (number, row, want)
    print("xlsx: %d contacts read back by LibreOffice as written" % len(formats.CONTACTS))


if __name__ == "__main__":
    main()
