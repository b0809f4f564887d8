"""Converts 1,048,576 contacts, one more than a sheet holds below its row of
column names, with the real pvxout into a workbook, from a contact file and
from a pipe, and reads it back with Debian's python3-openpyxl: the first
sheet, "Sheet1", holds the first 1,048,575 contacts, a second, "Contacts 2",
the last; each has the column names in bold, frozen, and a filter over its
own rows. Both workbooks hold the same parts (by their CRC-32 and sizes),
each of them listed once.
Exits 77 (skipped) when openpyxl is not installed.

Usage: xlsx_sheets_test.py PVXOUT
"""
import os
import subprocess
import sys
import tempfile
import zipfile

SHEET_RECORDS = 1048575
RECORDS = SHEET_RECORDS + 1
COLUMNS = ["LAST_NAME", "FIRST_NAME", "COMPANY", "PHONE", "STREET", "CITY", "STATE",
           "ZIP_CODE", "ZIP4", "MAIL_LIST", "NOTES"]


def contact_file(path):
    """Contacts whose last name is their number, from 1; every other field blank."""
    with open(path, "wb") as f:
        for start in range(1, RECORDS + 1, 65536):
            f.write(b"".join(b"\x07\x09" + b"%-20d" % number + b" " * 196
                             for number in range(start, min(start + 65536, RECORDS + 1))))


def convert(pvxout, pvx, out, from_pipe):
    with open(pvx, "rb") as records:
        run = subprocess.run([pvxout, "--format=xlsx", "-" if from_pipe else pvx, out],
                             stdin=records if from_pipe else subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert run.returncode == 0, run


def parts(path):
    archive = zipfile.ZipFile(path)
    assert archive.testzip() is None, "a part's CRC-32 or sizes are wrong"
    names = archive.namelist()
    assert len(names) == len(set(names)), names
    assert "xl/worksheets/sheet2.xml" in names and "xl/worksheets/sheet3.xml" not in names, names
    return {part.filename: (part.CRC, part.file_size) for part in archive.infolist()}


def check_sheets(path, openpyxl):
    workbook = openpyxl.load_workbook(path)
    assert workbook.sheetnames == ["Sheet1", "Contacts 2"], workbook.sheetnames
    first, second = workbook.worksheets
    for sheet, rows in ((first, SHEET_RECORDS + 1), (second, 2)):
        assert sheet.max_row == rows, (sheet.title, sheet.max_row)
        assert [cell.value for cell in sheet[1]] == COLUMNS, sheet.title
        assert all(cell.font.b for cell in sheet[1]), sheet.title
        assert sheet.freeze_panes == "A2", (sheet.title, sheet.freeze_panes)
        assert sheet.auto_filter.ref == "A1:K%d" % rows, (sheet.title, sheet.auto_filter.ref)
    # Column A only: asking for the blank cells of a loaded sheet makes them.
    numbers = first.iter_rows(min_row=2, max_col=1, values_only=True)
    assert all(row == (str(number),) for number, row in enumerate(numbers, start=1)), "Sheet1"
    assert [row for row in second.iter_rows(min_row=2, values_only=True)] == [
        (str(RECORDS),) + (None,) * (len(COLUMNS) - 1)], "Contacts 2's rows"


def main():
    pvxout = sys.argv[1]
    try:
        import openpyxl
    except ImportError:
        print("openpyxl is not installed (apt-get install python3-openpyxl): skipped")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as folder:
        pvx = os.path.join(folder, "IN.PVX")
        contact_file(pvx)
        from_file = os.path.join(folder, "file.xlsx")
        from_pipe = os.path.join(folder, "pipe.xlsx")
        convert(pvxout, pvx, from_file, False)
        convert(pvxout, pvx, from_pipe, True)
        os.remove(pvx)
        assert parts(from_file) == parts(from_pipe), "the pipe's workbook holds other parts"
        check_sheets(from_pipe, openpyxl)
    print("xlsx: %d contacts read back over two sheets, from a file and from a pipe" % RECORDS)


if __name__ == "__main__":
    main()
