"""Prints contact files with the real pvxout as label sheets (--format=pdf)
and reads them back with poppler's tools, which are not ours: pdfinfo (the
page size and the number of pages), pdftotext -layout cut to each label's
box (every record's lines, in order, on its own label of the right page),
and pdftoppm, whose rendering of every page must have ink inside the boxes
of the labels printed only, never on or across a box's edge. The boxes come
from the sheets' published dimensions, written out here again. Long lines
must come back whole where a smaller font fits them, and cut, and counted on
standard error, where none does. Exits 77 (skipped) without poppler-utils.

Usage: pdf_labels_test.py PVXOUT
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

WIDTHS = [("LAST_NAME", 20), ("FIRST_NAME", 20), ("COMPANY", 30), ("NOTES", 60),
          ("MAIL_LIST", 10), ("PHONE", 10), ("STREET", 35), ("CITY", 20),
          ("STATE", 2), ("ZIP_CODE", 5), ("ZIP4", 4)]

INCH = 72
MM = 72 / 25.4
# The maker's figures: page width and height, top and side margin, label
# width and height, horizontal and vertical pitch (in the unit), columns, rows.
SHEETS = {
    "5160": (INCH, 8.5, 11, 0.5, 0.1875, 2.625, 1, 2.75, 1, 3, 10),
    "5161": (INCH, 8.5, 11, 0.5, 0.15625, 4, 1, 4.1875, 1, 2, 10),
    "5162": (INCH, 8.5, 11, 0.8333, 0.15625, 4, 1.3333, 4.1875, 1.3333, 2, 7),
    "5163": (INCH, 8.5, 11, 0.5, 0.15625, 4, 2, 4.1875, 2, 2, 5),
    "8160": (INCH, 8.5, 11, 0.5, 0.1875, 2.625, 1, 2.75, 1, 3, 10),
    "L7160": (MM, 210, 297, 15.15, 7.25, 63.5, 38.1, 66, 38.1, 3, 7),
    "L7161": (MM, 210, 297, 8.7, 7.25, 63.5, 46.6, 66, 46.6, 3, 6),
    "L7163": (MM, 210, 297, 15.15, 4.65, 99.1, 38.1, 101.6, 38.1, 2, 7),
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def record(contact, code_page):
    data = b"\0\0"
    for name, width in WIDTHS:
        data += contact.get(name, "").encode(code_page).ljust(width, b" ")[:width]
    return data


def contact(i):
    """The i-th contact of a file: names of their own, and every shape of address."""
    c = dict(FIRST_NAME="Ann%d" % i, LAST_NAME="Smith%d" % i, STREET="%d Main St" % i,
             CITY="Ames", STATE="IA", ZIP_CODE="%05d" % (50010 + i))
    if i % 3 == 0:
        c["COMPANY"] = "Acme %d" % i
    if i % 4 == 1:
        c["NOTES"] = "Room %d" % i
    if i % 5 == 2:
        c["ZIP4"] = "%04d" % i
    if i % 7 == 3:
        c.update(FIRST_NAME="", STREET="")
    return c


def label_lines(c):
    """The lines a contact's label holds, as pvxin reads a label."""
    city = " ".join(w for w in (c.get("CITY", ""), c.get("STATE", ""), c.get("ZIP_CODE", "")) if w)
    if c.get("ZIP4"):
        city += ("-" if c.get("ZIP_CODE") else " ") + c["ZIP4"]
    name = " ".join(w for w in (c.get("FIRST_NAME", ""), c.get("LAST_NAME", "")) if w)
    return [line for line in (name, c.get("COMPANY", ""), c.get("NOTES", ""), c.get("STREET", ""),
                              city.strip()) if line]


def boxes(sheet):
    """Each label's box on a page, in points, in reading order."""
    unit, _, _, top, side, width, height, across, down, columns, rows = SHEETS[sheet]
    return [((side + col * across) * unit, (top + row * down) * unit, width * unit, height * unit)
            for row in range(rows) for col in range(columns)]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, **kwargs)


def text_in(pdf, page, box):
    x, y, w, h = box
    out = run(["pdftotext", "-layout", "-f", str(page), "-l", str(page), "-x", str(int(x)),
               "-y", str(int(y)), "-W", str(int(w + 1)), "-H", str(int(h + 1)), pdf, "-"],
              check=True).stdout.decode("utf-8")
    return [re.sub(r"\s+", " ", line).strip() for line in out.splitlines() if line.strip()]


def page_info(pdf):
    info = run(["pdfinfo", pdf], check=True).stdout.decode()
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
    return pages, float(size.group(1)), float(size.group(2))


def ink_outside(pdf, page, used, work):
    """Pixels of ink (72 dpi, so a pixel is a point) that lie outside every
    used box drawn in by a point, that is on or across an edge or in no box."""
    prefix = os.path.join(work, "page")
    run(["pdftoppm", "-r", "72", "-gray", "-f", str(page), "-l", str(page), "-singlefile", pdf,
         prefix], check=True)
    with open(prefix + ".pgm", "rb") as f:
        data = f.read()
    header = re.match(rb"P5\s+(\d+)\s+(\d+)\s+255\s", data)
    width, height = int(header.group(1)), int(header.group(2))
    pixels = data[header.end():]
    stray, inked = [], set()
    for y in range(height):
        row = pixels[y * width:(y + 1) * width]
        if min(row) >= 250:
            continue
        for x, value in enumerate(row):
            if value >= 250:
                continue
            inside = [i for i, (bx, by, bw, bh) in enumerate(used)
                      if bx + 1 <= x and x + 1 <= bx + bw - 1 and by + 1 <= y and y + 1 <= by + bh - 1]
            if inside:
                inked.add(inside[0])
            else:
                stray.append((x, y))
    return stray, inked


def print_sheets(pvxout, contacts, args, work, code_page="cp437"):
    with open(os.path.join(work, "c.pvx"), "wb") as f:
        f.write(b"".join(record(c, code_page) for c in contacts))
    pdf = os.path.join(work, "labels.pdf")
    result = run([pvxout, "-q", "--yes"] + args + ["c.pvx", "labels.pdf"], cwd=work)
    check(result.returncode == 0, "%s: status %d, %s" % (args, result.returncode, result.stderr))
    return pdf, result.stderr.decode()


def check_sheets(pdf, sheet, contacts, work, what):
    """Every contact's lines on its label, the page size and count, and the ink."""
    unit, page_width, page_height = SHEETS[sheet][:3]
    cells = boxes(sheet)
    pages, width, height = page_info(pdf)
    check(pages == -(-len(contacts) // len(cells)), "%s: %d pages" % (what, pages))
    check(abs(width - page_width * unit) < 0.5 and abs(height - page_height * unit) < 0.5,
          "%s: page size %g x %g" % (what, width, height))
    for page in range(1, pages + 1):
        on_page = contacts[(page - 1) * len(cells):page * len(cells)]
        for place, c in enumerate(on_page):
            got = text_in(pdf, page, cells[place])
            check(got == label_lines(c), "%s: page %d label %d holds %s, not %s"
                  % (what, page, place + 1, got, label_lines(c)))
        stray, inked = ink_outside(pdf, page, cells[:len(on_page)], work)
        check(not stray, "%s: page %d has ink outside its labels at %s" % (what, page, stray[:5]))
        check(inked == set(range(len(on_page))), "%s: page %d: labels without ink: %s"
              % (what, page, sorted(set(range(len(on_page))) - inked)))


def main():
    pvxout = os.path.abspath(sys.argv[1])
    missing = [tool for tool in ("pdfinfo", "pdftotext", "pdftoppm") if not shutil.which(tool)]
    if missing:
        print("no %s (apt-get install poppler-utils): skipped" % ", ".join(missing))
        return 77
    with tempfile.TemporaryDirectory() as work:
        for sheet in SHEETS:
            per_page = len(boxes(sheet))
            # The default sheet over three pages, the others over two, the last ones partly.
            count = 2 * per_page + 7 if sheet == "5160" else per_page + 2
            contacts = [contact(i) for i in range(count)]
            args = ["--format=pdf"] + ([] if sheet == "5160" else ["--sheet=" + sheet.lower()])
            pdf, errors = print_sheets(pvxout, contacts, args, work)
            check(errors == "", "%s: standard error %r" % (sheet, errors))
            check_sheets(pdf, sheet, contacts, work, sheet)

        # Long lines: made smaller to fit whole, or cut where even the smallest font is too
        # big; letters of the code page, as UTF-8.
        long_name = dict(FIRST_NAME="Maximilian Alexander", LAST_NAME="Fairweather-Montgome",
                         COMPANY="M" * 30, STREET="1234 Sycamore Boulevard Apartment 5",
                         CITY="Z\u00fcrich", STATE="IA", ZIP_CODE="50010")
        letters = dict(FIRST_NAME="Jos\u00e9", LAST_NAME="M\u00fcller", NOTES="Gro\u00dfe Stra\u00dfe, Ni\u00f1o \u00a35 \u00bd \u03a9hm",
                       CITY="K\u00f6ln")
        cut = dict(LAST_NAME="Jones", NOTES="W" * 60)
        contacts = [long_name, letters, cut, contact(1)]
        pdf, errors = print_sheets(pvxout, contacts, ["--format=pdf"], work)
        check(errors == "pvxout: 1 label had a line cut to fit\n", "long lines: %r" % errors)
        cells = boxes("5160")
        check(text_in(pdf, 1, cells[0]) == label_lines(long_name), "long lines made smaller")
        check(text_in(pdf, 1, cells[1]) == label_lines(letters), "letters beyond ASCII")
        got = text_in(pdf, 1, cells[2])
        check(len(got) == 2 and got[0] == "Jones" and 0 < len(got[1]) < 60
              and got[1] == "W" * len(got[1]), "a line cut: %s" % got)
        stray, inked = ink_outside(pdf, 1, cells[:4], work)
        check(not stray and inked == {0, 1, 2, 3}, "long lines' ink: %s, %s" % (stray[:5], inked))

        # Cyrillic from code page 1251.
        cyrillic = dict(FIRST_NAME="\u0410\u043d\u043d\u0430", LAST_NAME="\u041f\u0435\u0442\u0440\u043e\u0432\u0430",
                        CITY="\u041c\u043e\u0441\u043a\u0432\u0430")
        pdf, _ = print_sheets(pvxout, [cyrillic], ["--codepage=1251", "-f", "pdf", "--sheet=L7163"],
                              work, "cp1251")
        check(text_in(pdf, 1, boxes("L7163")[0]) == label_lines(cyrillic), "code page 1251")
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
