"""Opens a table made by the real pvxout with Debian's dbfread and checks every
record and field, the date, and that each --codepage names the code page that
dbfread then decodes with. Exits 77 (skipped) when dbfread is not installed.

Usage: dbfread_test.py PVXOUT
"""
import codecs
import datetime
import os
import re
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


def convert(pvxout, pvx, dbf, options=()):
    if os.path.exists(dbf):
        os.remove(dbf)
    run = subprocess.run([pvxout, *options, pvx, dbf], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE)
    assert run.returncode == 0, run
    assert os.path.getsize(dbf) == 385 + 219 * len(CONTACTS)


def accepted_code_pages(pvxout):
    """The code pages that pvxout --help lists."""
    help_text = subprocess.run([pvxout, "--help"], stdout=subprocess.PIPE, text=True,
                               check=True).stdout
    listed = re.search(r"N is none or one of:\n\s*([0-9, ]+)\n", help_text)
    assert listed, help_text
    return [int(number) for number in listed.group(1).split(", ")]


def check_code_pages(pvxout, pvx, dbf):
    # A table from DOS names code page 437, without --codepage too, and dbfread decodes its
    # letters with no encoding given; --codepage=none names none, as the DOS program did.
    for options in ([], ["--codepage=437"]):
        convert(pvxout, pvx, dbf, options)
        table = dbfread.DBF(dbf, char_decode_errors="strict")
        assert table.header.language_driver == 0x01, (options, table.header.language_driver)
        assert table.encoding == "cp437", (options, table.encoding)
        records = list(table)
        assert records[1]["LAST_NAME"] == "M\u00fcller", records[1]
        assert records[1]["CITY"] == "Z\u00fcrich", records[1]
    convert(pvxout, pvx, dbf, ["--codepage=none"])
    assert dbfread.DBF(dbf).header.language_driver == 0
    # Every code page pvxout accepts is the one dbfread reads from the byte it writes.
    numbers = accepted_code_pages(pvxout)
    assert {437, 850, 1252} <= set(numbers), numbers
    for number in numbers:
        convert(pvxout, pvx, dbf, ["--codepage=%d" % number])
        encoding = dbfread.DBF(dbf).encoding
        want = "mac_roman" if number == 10000 else "cp%d" % number
        assert codecs.lookup(encoding).name == codecs.lookup(want).name, (number, encoding)


def main():
    pvxout = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        pvx = os.path.join(folder, "IN.PVX")
        dbf = os.path.join(folder, "OUT.DBF")
        with open(pvx, "wb") as out:
            out.write(b"".join(contact_bytes(c) for c in CONTACTS))
        before = datetime.date.today()
        convert(pvxout, pvx, dbf)
        after = datetime.date.today()

        table = dbfread.DBF(dbf, encoding="cp437", char_decode_errors="strict")
        assert table.header.dbversion == 3, table.header.dbversion
        assert table.header.language_driver == 0x01, table.header.language_driver
        # The year byte counts the years since 1900, which dbfread reads as the year itself.
        assert table.date in {before, after}, table.date
        assert [(f.name, f.type, f.length, f.decimal_count) for f in table.fields] == \
            [(name, "C", length, 0) for name, length in TABLE_FIELDS], table.fields
        records = list(table)
        assert len(records) == len(CONTACTS) == len(table), len(records)
        assert not list(table.deleted)
        for number, (record, contact) in enumerate(zip(records, CONTACTS), start=1):
            for name, _ in TABLE_FIELDS:
                want = expected_value(contact, name)
                assert record[name] == want, (number, name, record[name], want)

        # Through a pipe: the table that standard output gets is the one of the file.
        with open(dbf, "rb") as f:
            written = f.read()
        with open(pvx, "rb") as stream:
            piped = subprocess.run([pvxout, "-", "-"], stdin=stream, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, check=True).stdout
        assert piped[:1] + piped[4:] == written[:1] + written[4:], "the piped table differs"
        with open(dbf, "wb") as f:
            f.write(piped)
        assert [dict(r) for r in dbfread.DBF(dbf)] == [dict(r) for r in records]

        check_code_pages(pvxout, pvx, dbf)
    print("dbfread read %d records of %d fields as written, and the code page each "
          "--codepage names" % (len(CONTACTS), len(TABLE_FIELDS)))


if __name__ == "__main__":
    main()
