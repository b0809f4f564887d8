"""Contact lists that another program wrote, read by the real pvxin: a
workbook written by python3-openpyxl with ZIP codes stored as numbers, a
workbook that LibreOffice converted from a CSV table (it too takes ZIP codes
for numbers), and a dBASE table written by python3-dbf in Windows-1252.
Every field of every record is checked, and the report's lines. Without the
module, or without soffice on the PATH, the test exits 77 (skipped).

Usage: foreign_lists_test.py openpyxl|libreoffice|dbf PVXIN STATE_TABLE
"""
import os
import shutil
import subprocess
import sys
import tempfile

WIDTHS = [("LAST_NAME", 20), ("FIRST_NAME", 20), ("COMPANY", 30), ("NOTES", 60),
          ("MAIL_LIST", 10), ("PHONE", 10), ("STREET", 35), ("CITY", 20),
          ("STATE", 2), ("ZIP_CODE", 5), ("ZIP4", 4)]

HEADER = ["First Name", "Last Name", "Company", "Street", "City", "State", "ZIP", "Phone",
          "Notes", "Email"]
NOTES_75 = "call before the first Monday of every month and ask for Ms. Dubois at the desk"[:75]
assert len(NOTES_75) == 75
ROWS = [
    ["Ren\u00e9e", "L\u00e9vesque", "Soci\u00e9t\u00e9 G\u00e9n\u00e9rale", "5 Elm St",
     "Worcester", "Massachusetts", 1608, "(508) 555-0199", NOTES_75, "rl@example.com"],
    [None] * len(HEADER),
    ["Bo", "Kim", None, "2 Oak Rd", "Boston", "MA", 2108, None, None, None],
    ["Cy", "Dee", None, "3 Ash Ave", "Peoria", "IL", 61602, 3095550100, None, None],
]


def record(**fields):
    """The record pvxin writes: the lead word 0, each field in code page 437 filled out."""
    data = b"\0\0"
    for name, width in WIDTHS:
        data += fields.get(name, "").encode("cp437").ljust(width, b" ")
    assert len(data) == 218
    return data


WANTED = [
    record(LAST_NAME="L\u00e9vesque", FIRST_NAME="Ren\u00e9e",
           COMPANY="Soci\u00e9t\u00e9 G\u00e9n\u00e9rale", NOTES=(NOTES_75)[:60],
           PHONE="5085550199", STREET="5 Elm St", CITY="Worcester", STATE="MA", ZIP_CODE="01608"),
    record(LAST_NAME="Kim", FIRST_NAME="Bo", STREET="2 Oak Rd", CITY="Boston", STATE="MA",
           ZIP_CODE="02108"),
    record(LAST_NAME="Dee", FIRST_NAME="Cy", PHONE="3095550100", STREET="3 Ash Ave",
           CITY="Peoria", STATE="IL", ZIP_CODE="61602"),
]


def pvxin(program, folder, *args):
    run = subprocess.run([program, "--report", *args, "contacts.pvx"], cwd=folder,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    with open(os.path.join(folder, "contacts.pvx"), "rb") as f:
        return run.returncode, run.stderr.decode("utf-8"), f.read()


def check(records, errors, wanted_report):
    assert len(records) == len(WANTED) * 218, (len(records), errors)
    for number, want in enumerate(WANTED):
        got = records[number * 218:(number + 1) * 218]
        assert got == want, (number + 1, got, want)
    assert errors == wanted_report, errors


def write_openpyxl(path):
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Sheet1"
    sheet.append(HEADER)
    for row in ROWS:
        sheet.append(row)
    book.save(path)


def workbook_report(name):
    # The sheet's rows: the header 1, Renee 2, the empty row 3, Bo 4, Cy 5;
    # Renee and Bo are noted, Renee twice.
    return ("%s:Sheet1!A2: note: record 1: ZIP was the number 1608, read as 01608\n"
            "%s:Sheet1!I2: note: record 1: NOTES cut from 75 to 60 bytes\n"
            "%s:Sheet1!A4: note: record 2: ZIP was the number 2108, read as 02108\n"
            "%s: note: read no field from Email\n"
            "%s: note: 1 contact that held nothing passed over\n"
            "%s: 3 contacts, 0 marked, 2 noted\n") % ((name,) * 6)


def test_openpyxl(program, folder):
    try:
        import openpyxl  # noqa: F401
    except ImportError:
        print("openpyxl is not installed (apt-get install python3-openpyxl): skipped")
        sys.exit(77)
    write_openpyxl(os.path.join(folder, "contacts.xlsx"))
    status, errors, records = pvxin(program, folder, "contacts.xlsx")
    assert status == 0, (status, errors)
    check(records, errors, workbook_report("contacts.xlsx"))
    # --check finds the same and ends with 7.
    run = subprocess.run([program, "--check", "contacts.xlsx"], cwd=folder,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    assert run.returncode == 7, run
    assert run.stderr.decode("utf-8") == workbook_report("contacts.xlsx"), run.stderr


def test_libreoffice(program, folder):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        print("LibreOffice (soffice) is not installed: skipped")
        sys.exit(77)
    import csv
    with open(os.path.join(folder, "contacts.csv"), "w", encoding="utf-8", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(HEADER)
        for row in ROWS:
            writer.writerow(["" if cell is None else cell for cell in row])
    profile = "-env:UserInstallation=file://" + os.path.join(folder, "profile")
    subprocess.run([soffice, profile, "--headless", "--infilter=CSV:44,34,76",
                    "--convert-to", "xlsx", "--outdir", folder,
                    os.path.join(folder, "contacts.csv")],
                   check=True, stdout=subprocess.DEVNULL, timeout=300)
    os.remove(os.path.join(folder, "contacts.csv"))
    status, errors, records = pvxin(program, folder, "contacts.xlsx")
    assert status == 0, (status, errors)
    # LibreOffice names its sheet after the file.
    check(records, errors, workbook_report("contacts.xlsx").replace("Sheet1!", "contacts!"))


def test_dbf(program, folder):
    try:
        import dbf
    except ImportError:
        print("dbf is not installed (apt-get install python3-dbf): skipped")
        sys.exit(77)
    path = os.path.join(folder, "contacts.dbf")
    table = dbf.Table(path, "FIRST_NAME C(20); LAST_NAME C(20); COMPANY C(30); STREET C(35);"
                      " CITY C(20); STATE C(20); ZIP_CODE N(5,0); PHONE C(14); NOTES C(80);"
                      " BIRTHDAY D", codepage="cp1252", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for row in ROWS:
        if row[0] is None:
            table.append(("", "", "", "", "", "", None, "", "", None))
            continue
        table.append(tuple("" if cell is None else cell for cell in row[:6]) +
                     (row[6], "" if row[7] is None else str(row[7]),
                      "" if row[8] is None else row[8], None))
    table.close()
    status, errors, records = pvxin(program, folder, "contacts.dbf")
    assert status == 0, (status, errors)
    check(records, errors,
          "contacts.dbf:1: note: record 1: ZIP_CODE was the number 1608, read as 01608\n"
          "contacts.dbf:1: note: record 1: NOTES cut from 75 to 60 bytes\n"
          "contacts.dbf:3: note: record 2: ZIP_CODE was the number 2108, read as 02108\n"
          "contacts.dbf: note: read no field from BIRTHDAY\n"
          "contacts.dbf: note: 1 contact that held nothing passed over\n"
          "contacts.dbf: 3 contacts, 0 marked, 2 noted\n")


def main():
    which, program, state_table = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(state_table, os.path.join(folder, "STATEDAT.AAA"))
        {"openpyxl": test_openpyxl, "libreoffice": test_libreoffice, "dbf": test_dbf}[which](
            program, folder)
    print("%s: %d contacts read, every field as written" % (which, len(WANTED)))


if __name__ == "__main__":
    main()
