"""pvxin's report as a user and a tool read it: each cause and doubt at the
line it is about, the report's bytes UTF-8 whatever the labels' character
set, and --report=json read back by Python's json, object by object and key
by key.

Usage: report_test.py PVXIN
"""
import json
import os
import subprocess
import sys
import tempfile

# The keys of an object of a cause or a note, in their order.
KEYS = ["file", "line", "record", "kind", "marker", "text", "fields", "message"]

# Labels whose doubts stand on lines other than their labels' first: a city
# line on line 3, a comma on line 10 and a cut company on line 11 of a label
# of 5 lines, a line of tabs on line 28.
LABELS = ("Ann Lee\n1 Oak Rd\nBoston MA 021B8\n\n"
          "Bo Kim\n2 Elm St\nSpringfeld XY1\n\n"
          "Cy Dee\nSales,East\nTri-County Electric Cooperative Association\n3 Ash Ave\n"
          "Peoria IL 61602\n\n"
          "Di Ray\n4 Elm Rd\nSaint-\u00c9tienne XY 42000\n\n"
          "Ed Fox\n5 Elm Rd\nJoliet IL 60431\n\n"
          "Fa Gil\n6 Elm Rd\nJoliet IL 60431\n\n"
          "Gu Hay\n\t\t\nJoliet IL 60431\n")
assert LABELS.split("\n")[27] == "\t\t" and LABELS.split("\n")[2] == "Boston MA 021B8"

STATE_XY = ("the city line \"Saint-\u00c9tienne XY 42000\" gives the state \"XY\", which is "
            "no US state, territory or military code")
# (line, record, kind, marker, text, fields, message) of each line told, in order.
TOLD = [
    (3, 1, "no-zip-code", None, "Boston MA 021B8", ["ZIP_CODE"],
     "the city line \"Boston MA 021B8\" holds no ZIP code"),
    (7, 2, "no-state", "*5", "Springfeld XY1", ["CITY", "STATE"],
     "the city line \"Springfeld XY1\" holds no state"),
    (7, 2, "no-zip-code", "*5", "Springfeld XY1", ["ZIP_CODE"],
     "the city line \"Springfeld XY1\" holds no ZIP code"),
    (9, 3, "too-many-lines", "*1", "Cy Dee", [], "5 lines, more than 4"),
    (11, 3, "field-cut", "*1", "Tri-County Electric Cooperative Association", ["COMPANY"],
     "COMPANY cut from 43 to 30 bytes"),
    (10, 3, "comma-joined", "*1", "Sales,East", ["NOTES"],
     "the comma in \"Sales,East\" was dropped, joining two words"),
    (17, 4, "state-unknown", None, "Saint-\u00c9tienne XY 42000", ["STATE"], STATE_XY),
    (28, 7, "control-line", None, "\t\t", ["STREET"],
     "line 2 \"\\t\\t\" holds only tabs or control characters and was taken as the street "
     "line"),
]
# The records noted: those told of without a marker, each counted once.
NOTED = len({record for _, record, _, marker, *_ in TOLD if marker is None})
assert NOTED == 3

failures = 0


def check(ok, what):
    global failures
    if ok:
        print("ok:", what)
    else:
        print("FAIL:", what, file=sys.stderr)
        failures += 1


def run(pvxin, folder, *args):
    """pvxin's exit status and standard error, as bytes."""
    done = subprocess.run([pvxin, *args], cwd=folder, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    return done.returncode, done.stderr


def text_form(name):
    """The lines of TOLD as the text form gives them."""
    lines = []
    for line, record, _, marker, _, _, message in TOLD:
        lines.append(f"{name}:{line}: {marker or 'note:'} record {record}: {message}")
    return lines


def check_json(report, name, labels, what):
    """Checks each object of `report` against TOLD, the file's notes and the summary."""
    try:
        objects = [json.loads(line) for line in report.decode("utf-8").splitlines()]
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        check(False, f"{what}: every line is a JSON object ({error})")
        return
    told = [o for o in objects if o.get("kind") not in ("charset", "summary")]
    check(len(told) == len(TOLD), f"{what}: {len(TOLD)} objects of causes and doubts")
    for got, want in zip(told, TOLD):
        check(list(got) == KEYS, f"{what}: the keys of {got}")
        expected = dict(zip(KEYS, (name, *want)))
        for key in KEYS:
            check(got.get(key) == expected[key],
                  f"{what}: {key} of line {want[0]} is {expected[key]!r}, got {got.get(key)!r}")
    for note in (o for o in objects if o.get("kind") == "charset"):
        check(list(note) == KEYS and note["file"] == name and note["line"] is None and
              note["record"] is None and note["marker"] is None and note["text"] is None and
              note["fields"] == [] and note["message"],
              f"{what}: a note on the file as a whole: {note}")
    check(objects[-1] == {"file": name, "kind": "summary", "labels": labels, "marked": 2,
                          "noted": NOTED, "markers": {"*1": 1, "*5": 1}},
          f"{what}: the summary last: {objects[-1]}")


def main():
    pvxin = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        # The same labels in three character sets: each report in UTF-8, the
        # letter that the rules saw as code page 437 byte 0x90 written as É.
        files = {
            "utf8.txt": (LABELS.encode("utf-8"), []),
            "dos.txt": (LABELS.encode("cp437"), []),
            "windows.txt": (LABELS.encode("cp1252"), ["--from-code=WINDOWS-1252"]),
        }
        for name, (data, options) in files.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
            status, report = run(pvxin, folder, "--check", *options, name)
            check(status == 7, f"{name}: --check ends with 7, got {status}")
            try:
                lines = report.decode("utf-8").splitlines()
            except UnicodeDecodeError as error:
                check(False, f"{name}: the report is UTF-8 ({error})")
                continue
            told = [line for line in lines if ": note: read" not in line]
            check(told[:-1] == text_form(name), f"{name}: each line at its line: {told}")
            check(told[-1] == f"{name}: 7 labels, 2 marked (*1 1, *5 1), {NOTED} noted",
                  f"{name}: the summary: {told[-1]}")
            status, report = run(pvxin, folder, "--check", "--report=json", *options, name)
            check(status == 7, f"{name}: --check --report=json ends with 7, got {status}")
            check_json(report, name, 7, f"{name} in JSON")
        # A label file without a mark whose bytes are neither UTF-8 nor all
        # code page 437 letters: whatever it is read as, the report is UTF-8.
        with open(os.path.join(folder, "ansi.txt"), "wb") as out:
            out.write(LABELS.encode("cp1252"))
        _, report = run(pvxin, folder, "--check", "ansi.txt")
        try:
            report.decode("utf-8")
            check(True, "ansi.txt: the report is UTF-8")
        except UnicodeDecodeError as error:
            check(False, f"ansi.txt: the report is UTF-8 ({error})")

        # An import: --report alone is the text form, and the records follow
        # those already in the file.
        status, report = run(pvxin, folder, "--report", "utf8.txt", "contacts.pvx")
        check(status == 0, f"--report imports: status {status}")
        check(report.decode("utf-8").splitlines()[0] == text_form("utf8.txt")[0],
              "--report alone gives the text form")
        status, report = run(pvxin, folder, "--report=json", "-q", "utf8.txt", "contacts.pvx")
        told = [json.loads(line) for line in report.decode("utf-8").splitlines()]
        check(status == 0 and told[0]["record"] == 8 and told[-1]["labels"] == 7,
              f"--report=json numbers the records after the 7 in the file: {told[0]}")
        # A word after --report is a name, not its form.
        status, report = run(pvxin, folder, "--check", "--report", "json")
        check(status == 3, f"'--report json' reads a label file named json: status {status}")
        status, report = run(pvxin, folder, "--report=xml", "utf8.txt", "contacts.pvx")
        check(status == 1 and b"--report=xml: unknown form" in report,
              f"another form is refused: {report!r}")

        # A name that is no UTF-8 is written as U+FFFD in JSON, never as itself.
        odd = os.path.join(os.fsencode(folder), b"odd\xff.txt")
        with open(odd, "wb") as out:
            out.write(LABELS.encode("utf-8"))
        status, report = run(pvxin, folder, "--check", "--report=json", b"odd\xff.txt")
        check_json(report, "odd\ufffd.txt", 7, "a name that is no UTF-8")

        # A contact list: its notes at their lines, the text of its columns in UTF-8.
        with open(os.path.join(folder, "list.csv"), "wb") as out:
            out.write(("Last name,First name,Street,City,State,ZIP code,Notes,Gr\u00f6\u00dfe\n"
                       "Lee,Ann,1 Oak Rd,Boston,MA,02108,x,y\n"
                       "Kim,Bo,2 Elm St,Joliet,IL,60431," + "n" * 75 + ",z\n").encode("utf-8"))
        status, report = run(pvxin, folder, "--check", "--report=json", "list.csv")
        objects = [json.loads(line) for line in report.decode("utf-8").splitlines()]
        check(status == 7, f"list.csv: --check ends with 7 for a noted contact, got {status}")
        check(objects[0] == {"file": "list.csv", "line": 3, "record": 2, "kind": "list-note",
                             "marker": None, "text": None, "fields": [],
                             "message": "NOTES cut from 75 to 60 bytes"},
              f"list.csv: the note at its line: {objects[0]}")
        columns = [o for o in objects if o["kind"] == "unknown-columns"]
        check(len(columns) == 1 and columns[0]["message"] == "read no field from Gr\u00f6\u00dfe",
              f"list.csv: the unknown column in UTF-8: {columns}")
        check(objects[-1] == {"file": "list.csv", "kind": "summary", "contacts": 2,
                              "marked": 0, "noted": 1, "markers": {}},
              f"list.csv: the summary counts contacts: {objects[-1]}")
    if failures:
        print(f"{failures} failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
