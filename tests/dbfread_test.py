"""Opens a table made by the real pvxout with Debian's dbfread and checks every
record and field. Exits 77 (skipped) when dbfread is not installed.

Usage: dbfread_test.py PVXOUT
"""
import datetime
import os
import subprocess
import sys
import tempfile

try:
    import dbfread
except ImportError:
    print("dbfread is not installed (apt-get install python3-dbfread): skipped")
    sys.exit(77)

WIDTHS = [("LAST_NAME", 20), ("FIRST_NAME", 20), ("COMPANY", 30), ("NOTES", 60),
          ("MAIL_LIST", 10), ("PHONE", 10), ("STREET", 35), ("CITY", 20),
          ("STATE", 2), ("ZIP_CODE", 5), ("ZIP4", 4)]
TABLE_FIELDS = [("LAST_NAME", 20), ("FIRST_NAME", 20), ("COMPANY", 30), ("PHONE", 12),
                ("STREET", 35), ("CITY", 20), ("STATE", 2), ("ZIP_CODE", 5), ("ZIP4", 4),
                ("MAIL_LIST", 10), ("NOTES", 60)]

CONTACTS = [
    dict(LAST_NAME="Smith", FIRST_NAME="Ann B.", COMPANY="Acme Tools", NOTES="first contact",
         MAIL_LIST="XMAS", PHONE="6175551234", STREET="1 Main St", CITY="Boston",
         STATE="MA", ZIP_CODE="02134", ZIP4="1234"),
    # Bytes above 0x7F pass through untranslated; in code page 437 0x81 is u with umlaut.
    dict(LAST_NAME="M\x81ller", FIRST_NAME="J\x81rgen", COMPANY="", NOTES="x" * 60,
         MAIL_LIST="", PHONE="", STREET="", CITY="Z\x81rich", STATE="", ZIP_CODE="",
         ZIP4=""),
    dict(LAST_NAME="A" * 20, FIRST_NAME="B" * 20, COMPANY="C" * 30, NOTES="N" * 60,
         MAIL_LIST="M" * 10, PHONE="0123456789", STREET="S" * 35, CITY="T" * 20,
         STATE="NY", ZIP_CODE="10001", ZIP4="9999"),
]


def contact_bytes(contact):
    record = b"\x01\x02"  # the lead word, which the table does not carry
    for name, width in WIDTHS:
        record += contact[name].encode("latin-1").ljust(width, b" ")
    assert len(record) == 218
    return record


def expected_value(contact, name):
    if name == "PHONE":
        phone = contact["PHONE"].ljust(10)
        return (phone[0:3] + "-" + phone[3:6] + "-" + phone[6:10]).rstrip(" ")
    # dbfread cuts trailing blanks; cp437 decodes the bytes written as latin-1 above.
    return contact[name].encode("latin-1").decode("cp437").rstrip(" ")


def main():
    pvxout = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        pvx = os.path.join(folder, "IN.PVX")
        dbf = os.path.join(folder, "OUT.DBF")
        with open(pvx, "wb") as out:
            out.write(b"".join(contact_bytes(c) for c in CONTACTS))
        before = datetime.date.today()
        run = subprocess.run([pvxout, pvx, dbf], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE)
        after = datetime.date.today()
        assert run.returncode == 0, run
        assert os.path.getsize(dbf) == 385 + 219 * len(CONTACTS)

        table = dbfread.DBF(dbf, encoding="cp437", char_decode_errors="strict")
        assert table.header.dbversion == 3, table.header.dbversion
        # The year is stored modulo 100; dbfread adds 1900 to it.
        stamp = (table.date.year % 100, table.date.month, table.date.day)
        assert stamp in {(d.year % 100, d.month, d.day) for d in (before, after)}, table.date
        assert [(f.name, f.type, f.length, f.decimal_count) for f in table.fields] == \
            [(name, "C", length, 0) for name, length in TABLE_FIELDS], table.fields
        records = list(table)
        assert len(records) == len(CONTACTS) == len(table), len(records)
        assert not list(table.deleted)
        for number, (record, contact) in enumerate(zip(records, CONTACTS), start=1):
            for name, _ in TABLE_FIELDS:
                want = expected_value(contact, name)
                assert record[name] == want, (number, name, record[name], want)
    print("dbfread read %d records of %d fields as written" % (len(CONTACTS), len(TABLE_FIELDS)))


if __name__ == "__main__":
    main()
