"""Converts a small contact file with the real pvxout into CSV, vCards or a
workbook and reads the result back with a reader that is not ours: Python's
csv module (strictly), Debian's python3-vobject or python3-openpyxl. Every
field must come back as written, but for its control characters other than
tab, CR and LF, which are left out, from a contact file in code page 437 (the
default) and in 1252 (--codepage=1252). The workbook's cells are read back
from a second contact file too, of text that looks like the character escapes
that workbook readers decode, and from a third of random text of "_", "x",
hex digits, CR, LF, "&" and "<": every cell must read back as the CSV of the
same file gives it. Exits 77 (skipped) when the reader is not installed.

Usage: text_formats_test.py csv|vcard|xlsx PVXOUT
"""
import csv
import hashlib
import io
import os
import random
import re
import subprocess
import sys
import tempfile
import uuid
import zipfile

# The contact record's fields in their order, and their widths.
WIDTHS = [("LAST_NAME", 20), ("FIRST_NAME", 20), ("COMPANY", 30), ("NOTES", 60),
          ("MAIL_LIST", 10), ("PHONE", 10), ("STREET", 35), ("CITY", 20),
          ("STATE", 2), ("ZIP_CODE", 5), ("ZIP4", 4)]
COLUMNS = ["LAST_NAME", "FIRST_NAME", "COMPANY", "PHONE", "STREET", "CITY", "STATE",
           "ZIP_CODE", "ZIP4", "MAIL_LIST", "NOTES"]

# Every letter here is in code pages 437 and 1252 alike.
CONTACTS = [
    dict(LAST_NAME="O'Brien, Jr.", FIRST_NAME='Ann "Nan"', COMPANY="Smith; Sons \\ Co",
         NOTES="M\u00fcller's note, with a comma", MAIL_LIST="XMAS", PHONE="6175551234",
         STREET="1 Main St; Apt 2", CITY="Z\u00fcrich", STATE="MA", ZIP_CODE="02134",
         ZIP4="1234"),
    # Fields that fill their width, and no telephone number.
    dict(LAST_NAME="Garc\u00eda-Fern\u00e1ndez Paz", FIRST_NAME="Jos\u00e9",
         COMPANY="Stra\u00dfenbau M\u00fcller, S\u00f6hne & Co.", NOTES="\u00f6" * 59 + "!",
         MAIL_LIST="", PHONE="", STREET="Hauptstra\u00dfe 15, Hinterhaus links 3a", CITY="K\u00f6ln",
         STATE="", ZIP_CODE="50667", ZIP4=""),
    # Blanks only.
    {name: "" for name, _ in WIDTHS},
    # No name: the card is named after the company. A ZIP+4 without a ZIP code.
    dict(LAST_NAME="", FIRST_NAME="", COMPANY="Acme, Inc.", NOTES="", MAIL_LIST="*1, a;b",
         PHONE="5551234567", STREET="", CITY="", STATE="", ZIP_CODE="", ZIP4="4321"),
    # Control bytes: a name of nothing else is no name, a company of NULs no company.
    dict(LAST_NAME="\x01" * 20, FIRST_NAME="\x00" * 20, COMPANY="\x00" * 30,
         NOTES="tab\there, bell\x07 and escape\x1b[0m gone\x7f", MAIL_LIST="\x00",
         PHONE="", STREET="1\x00 Oak Rd", CITY="Ames\x1a", STATE="IA", ZIP_CODE="50010",
         ZIP4=""),
    dict(LAST_NAME="\x01\x02", FIRST_NAME="", COMPANY="Acme\x00 Ltd\x1f", NOTES="",
         MAIL_LIST="", PHONE="", STREET="", CITY="", STATE="", ZIP_CODE="", ZIP4=""),
    # Digits that a spreadsheet would take for numbers and cut the leading zeros of.
    dict(LAST_NAME="007", FIRST_NAME="1e5", COMPANY="", NOTES="=1+1", MAIL_LIST="0001",
         PHONE="0123456789", STREET="", CITY="Cambridge", STATE="MA", ZIP_CODE="02139",
         ZIP4="0042"),
]
CODE_PAGES = [(None, "cp437"), ("1252", "cp1252")]

# Text that is, or with the escape of a CR or "_" after it becomes, "_x" or
# "_X", hex digits and "_": readers decode some of these lengths and cases as
# the character of that number; the workbook must keep them all as they are.
ESCAPE_LIKE_TEXTS = [
    "_x0041\rB", "_x00_", "_xd_", "x_x1_y", "_x005F_", "_x005f_x000d_", "_X0041_", "_X000D_",
    "__x0041__", "_x0041_", "_x0041_x0042_", "_x1_x1_x1", "_x0009_", "_xFFFF_", "_x0_",
    "_x41__x42_", "_xd\r", "_x\r_x", "_x_ _xg_ _x1G_", "_x0041", "a_\r_", "\r_x0041_\r",
    "_x0\x07_", "&_x26_<_x3C_>", "_x0000000000000041_", "_x" + "0" * 26 + "D_",
    "_x" + "F" * 56 + "_", "_x" + "0" * 57 + "\r",
]
# The first and the last record are always ones without a line end, as a contact file's are.
PLAIN = CONTACTS[0]


def filled(text):
    """A contact with `text` in every field that it fits."""
    return {name: text if len(text) <= width else "" for name, width in WIDTHS}


ESCAPE_LIKE_CONTACTS = [PLAIN, dict(filled(""), LAST_NAME="a\rb")] + [
    filled(text) for text in ESCAPE_LIKE_TEXTS] + [
    # A "_" that ends a field, and a CR or an escape-like text that begins the next.
    dict(filled(""), LAST_NAME="_x0041", FIRST_NAME="\rB", COMPANY="_x00", NOTES="_x0041_",
         MAIL_LIST="_", PHONE="x0041_", STREET="_x", CITY="0041_", STATE="_x", ZIP_CODE="1_",
         ZIP4="_x1_"),
    # Blanks at a field's end are left out: the escape-like text then ends the field.
    dict(filled(""), LAST_NAME="_x0041 ", FIRST_NAME="_x41_ ", COMPANY="_x0041  _"),
    PLAIN,
]


def random_contacts(seed, count):
    """`count` contacts of random text made of the pieces of escapes, "_",
    "x", hex digits and "_x" with some, CR, LF, "&", "<" and blanks, between two
    plain ones."""
    draw = random.Random(seed)
    hex_digits = "0123456789abcdefABCDEF"
    pieces = ["_", "_", "x", "X", "\r", "\n", "&", "<", " ", "g"] + list(hex_digits)

    def piece():
        if draw.random() < 0.3:
            return "_" + draw.choice("xxX") + "".join(
                draw.choice(hex_digits) for _ in range(draw.randint(0, 5)))
        return draw.choice(pieces)

    def field(width):
        text = ""
        while len(text) < width and draw.random() < 0.95:
            text += piece()
        return text[:width]

    return [PLAIN] + [{name: field(width) for name, width in WIDTHS}
                      for _ in range(count)] + [PLAIN]


# The namespace of the cards' UIDs, which pvxout(1) gives.
UID_NAMESPACE = uuid.UUID("4ca37a82-a37e-43ff-9345-db5126bab4d1")


def contact_record(contact, encoding):
    record = b"\x07\x09"  # the lead word, which no output carries
    for name, width in WIDTHS:
        text = contact[name].encode(encoding)
        assert len(text) <= width, (name, text)
        record += text.ljust(width, b" ")
    return record


def contact_file(encoding):
    return b"".join(contact_record(contact, encoding) for contact in CONTACTS)


def uid(record, number):
    """The UID that pvxout(1) says record `number` (from 1) gets."""
    # uuid.uuid5 takes no bytes before Python 3.12: the same, by hand (RFC 4122).
    digest = hashlib.sha1(UID_NAMESPACE.bytes + number.to_bytes(8, "big") + record).digest()
    return "urn:uuid:%s" % uuid.UUID(bytes=digest[:16], version=5)


def shown(text):
    """A field as the text formats give it: without control characters but
    tab, CR and LF, and without the blanks at its end."""
    kept = "".join(c for c in text if c in "\t\r\n" or not (c < " " or c == "\x7f"))
    return kept.rstrip(" ")


def phone(contact):
    number = contact["PHONE"]
    if not number:
        return ""
    number = number.ljust(10)
    return (number[0:3] + "-" + number[3:6] + "-" + number[6:10]).rstrip(" ")


def convert(pvxout, folder, fmt, code_page, encoding, records=None):
    pvx = os.path.join(folder, "IN.PVX")
    out = os.path.join(folder, "OUT")
    with open(pvx, "wb") as f:
        f.write(contact_file(encoding) if records is None else records)
    if os.path.exists(out):
        os.remove(out)
    options = ["--format=" + fmt] + (["--codepage=" + code_page] if code_page else [])
    run = subprocess.run([pvxout, *options, pvx, out], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE)
    assert run.returncode == 0, run
    with open(out, "rb") as f:
        return f.read()


def convert_into_pipe(pvxout, folder, fmt):
    """The contacts in code page 437 from a pipe, through a pipe: what a reader at its end gets."""
    pvx = os.path.join(folder, "IN.PVX")
    with open(pvx, "wb") as f:
        f.write(contact_file("cp437"))
    with open(pvx, "rb") as records:
        run = subprocess.run([pvxout, "--format=" + fmt, "-", "-"], stdin=records,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert run.returncode == 0, run
    assert run.stderr.endswith(b"Conversion Complete.\n"), run.stderr
    return run.stdout


def check_csv(data):
    assert data.endswith(b"\r\n") and data.count(b"\r\n") == len(CONTACTS) + 1, data
    rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline=""), strict=True))
    assert rows[0] == COLUMNS, rows[0]
    assert len(rows) == len(CONTACTS) + 1, rows
    for number, (row, contact) in enumerate(zip(rows[1:], CONTACTS), start=1):
        want = [phone(contact) if name == "PHONE" else shown(contact[name]) for name in COLUMNS]
        assert row == want, (number, row, want)


def formatted_name(contact, number):
    name = " ".join(part for part in (contact["FIRST_NAME"], contact["LAST_NAME"]) if part)
    return name or contact["COMPANY"] or "Record %d" % number


def check_card(card, contact, number, card_uid):
    assert card.version.value == "3.0"
    assert card.uid.value == card_uid, (number, card.uid)
    assert not hasattr(card, "rev"), number
    assert card.n.value.family == contact["LAST_NAME"], (number, card.n.value)
    assert card.n.value.given == contact["FIRST_NAME"], (number, card.n.value)
    assert card.fn.value == formatted_name(contact, number), (number, card.fn.value)
    if contact["COMPANY"]:
        assert card.org.value == [contact["COMPANY"]], (number, card.org.value)
    else:
        assert not hasattr(card, "org"), number
    if contact["NOTES"]:
        assert card.note.value == contact["NOTES"], (number, card.note.value)
    else:
        assert not hasattr(card, "note"), number
    address = [contact[name] for name in ("STREET", "CITY", "STATE", "ZIP_CODE", "ZIP4")]
    if any(address):
        adr = card.adr.value
        # The dash stays before a ZIP+4 without a ZIP code, which tells the two apart.
        code = contact["ZIP_CODE"] + ("-" + contact["ZIP4"] if contact["ZIP4"] else "")
        assert (adr.street, adr.city, adr.region, adr.code) == \
            (contact["STREET"], contact["CITY"], contact["STATE"], code), (number, adr)
    else:
        assert not hasattr(card, "adr"), number
    if contact["PHONE"]:
        assert card.tel.value == phone(contact), (number, card.tel.value)
    else:
        assert not hasattr(card, "tel"), number
    # The mailing list is one category, its commas escaped.
    if contact["MAIL_LIST"]:
        assert card.categories.value == [contact["MAIL_LIST"]], (number, card.categories.value)
    else:
        assert not hasattr(card, "categories"), number


def check_vcards(data, vobject, encoding):
    lines = data.split(b"\r\n")
    assert lines[-1] == b"", lines[-1]
    assert all(len(line) <= 75 for line in lines), max(lines, key=len)
    assert any(line.startswith(b" ") for line in lines), "the long notes are folded"
    cards = list(vobject.readComponents(data.decode("utf-8")))
    assert len(cards) == len(CONTACTS), len(cards)
    for number, (card, contact) in enumerate(zip(cards, CONTACTS), start=1):
        check_card(card, {name: shown(text) for name, text in contact.items()}, number,
                   uid(contact_record(contact, encoding), number))


def check_xlsx(data, openpyxl):
    archive = zipfile.ZipFile(io.BytesIO(data))
    assert archive.testzip() is None, "a part's CRC-32 or sizes are wrong"
    assert "xl/workbook.xml" in archive.namelist(), archive.namelist()
    sheet = openpyxl.load_workbook(io.BytesIO(data)).worksheets[0]
    rows = [[cell.value for cell in row] for row in sheet.iter_rows()]
    assert rows[0] == COLUMNS, rows[0]
    assert len(rows) == len(CONTACTS) + 1, rows
    assert all(sheet.cell(1, column).font.b for column in range(1, len(COLUMNS) + 1))
    assert sheet.freeze_panes == "A2", sheet.freeze_panes
    assert sheet.auto_filter.ref == "A1:K%d" % len(rows), sheet.auto_filter.ref
    for number, (row, contact) in enumerate(zip(sheet.iter_rows(min_row=2), CONTACTS), start=1):
        want = [phone(contact) if name == "PHONE" else shown(contact[name]) for name in COLUMNS]
        # A blank field is an empty cell; every other is text, never a number.
        assert [cell.value or "" for cell in row] == want, (number, row, want)
        assert all(cell.data_type == "s" for cell in row if cell.value is not None), number
    for name, width in zip(COLUMNS, (20, 20, 30, 12, 35, 20, 7, 10, 6, 11, 60)):
        letter = chr(ord("A") + COLUMNS.index(name))
        assert int(sheet.column_dimensions[letter].width) == width, (name, width)


def read_csv(data):
    return list(csv.reader(io.StringIO(data.decode("utf-8"), newline=""), strict=True))


def check_cells_as_csv(rows, csv_rows, what):
    """`rows`, a workbook's as a reader gives them, are the CSV's `csv_rows`."""
    assert len(rows) == len(csv_rows), (what, len(rows), len(csv_rows))
    for number, (row, want) in enumerate(zip(rows, csv_rows)):
        assert row == want, (what, number, row, want)


def openpyxl_decodes(pvxout, folder, openpyxl):
    """Whether openpyxl decodes the character escapes of an inline cell's text.
    openpyxl 3.0 gives the text as written, "_x000D_" for a CR; its own
    openpyxl.utils.escape.unescape decodes it as later versions do."""
    records = b"".join(contact_record(contact, "cp437")
                       for contact in (PLAIN, dict(filled(""), LAST_NAME="a\rb"), PLAIN))
    data = convert(pvxout, folder, "xlsx", None, "cp437", records)
    text = openpyxl.load_workbook(io.BytesIO(data)).worksheets[0].cell(3, 1).value
    assert text in ("a\rb", "a_x000D_b"), text
    return text == "a\rb"


def check_xlsx_cells_as_csv(pvxout, folder, openpyxl):
    """Every cell of the workbooks of the escape-like texts and of random text,
    as openpyxl reads it, is the field as the CSV of the same file gives it."""
    from openpyxl.utils.escape import unescape
    decode = (lambda text: text) if openpyxl_decodes(pvxout, folder, openpyxl) else unescape
    files = [("escape-like texts", ESCAPE_LIKE_CONTACTS)] + [
        ("random text, seed %d" % seed, random_contacts(seed, 500)) for seed in range(4)]
    for what, contacts in files:
        records = b"".join(contact_record(contact, "cp437") for contact in contacts)
        csv_rows = read_csv(convert(pvxout, folder, "csv", None, "cp437", records))
        data = convert(pvxout, folder, "xlsx", None, "cp437", records)
        sheet = openpyxl.load_workbook(io.BytesIO(data)).worksheets[0]
        rows = [[decode(cell.value) if cell.value else "" for cell in row]
                for row in sheet.iter_rows()]
        check_cells_as_csv(rows, csv_rows, what)


def check_uids(pvxout, folder):
    """Two exports of one file are the same bytes, and the UIDs of 100,000
    records, most of them alike, are all different."""
    assert convert(pvxout, folder, "vcard", None, "cp437") == \
        convert(pvxout, folder, "vcard", None, "cp437"), "two exports differ"
    alike = contact_record(CONTACTS[0], "cp437")
    records = b"".join(contact_record(dict(CONTACTS[0], LAST_NAME="Smith %d" % (n % 1000)),
                                      "cp437") if n % 2 else alike for n in range(100000))
    data = convert(pvxout, folder, "vcard", None, "cp437", records)
    uids = re.findall(rb"\r\nUID:([^\r]*)\r\n", data)
    assert len(uids) == 100000 and len(set(uids)) == 100000, (len(uids), len(set(uids)))
    assert uids[0].decode() == uid(alike, 1), uids[0]


def main():
    fmt, pvxout = sys.argv[1], sys.argv[2]
    if fmt == "xlsx":
        try:
            import openpyxl
        except ImportError:
            print("openpyxl is not installed (apt-get install python3-openpyxl): skipped")
            sys.exit(77)
        check = lambda data, encoding: check_xlsx(data, openpyxl)
    elif fmt == "vcard":
        try:
            import vobject
        except ImportError:
            print("vobject is not installed (apt-get install python3-vobject): skipped")
            sys.exit(77)
        check = lambda data, encoding: check_vcards(data, vobject, encoding)
    else:
        check = lambda data, encoding: check_csv(data)
    with tempfile.TemporaryDirectory() as folder:
        for code_page, encoding in CODE_PAGES:
            check(convert(pvxout, folder, fmt, code_page, encoding), encoding)
        check(convert_into_pipe(pvxout, folder, fmt), "cp437")
        if fmt == "vcard":
            check_uids(pvxout, folder)
        if fmt == "xlsx":
            check_xlsx_cells_as_csv(pvxout, folder, openpyxl)
    print("%s: %d contacts read back as written, from code pages 437 and 1252 and from a pipe"
          % (fmt, len(CONTACTS)))
    if fmt == "xlsx":
        print("xlsx: %d escape-like texts and 2,000 random contacts read back as their CSV"
              % len(ESCAPE_LIKE_TEXTS))


if __name__ == "__main__":
    main()
