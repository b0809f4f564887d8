"""Holds the README's and the manual pages' exit statuses to the ones that each
program's --help lists: the README's table of the program says, for every
status and no other, exactly the words of --help (its `code` marks aside),
and the manual page's EXIT STATUS entry of every status and no other begins
with them, as a sentence begins (its first letter in capitals), before the
entry's further detail. The page is rendered with groff; exits 77 (skipped)
without it.

Usage: exit_status_docs_test.py README.md MAN_DIR PROGRAM...
"""
import os
import re
import subprocess
import sys

GROFF = "/usr/bin/groff"


def words(text):
    return " ".join(text.split())


def help_statuses(program):
    """{status: meaning} from the "Exit status:" list of `program --help`."""
    text = subprocess.run([program, "--help"], stdout=subprocess.PIPE, text=True,
                          check=True).stdout
    listed = text.split("\nExit status:\n", 1)
    assert len(listed) == 2, text
    statuses = {}
    last = None
    for line in listed[1].splitlines():
        if not line.strip():
            break
        entry = re.match(r"  (\d+) +(\S.*)$", line)
        if entry:
            last = int(entry.group(1))
            statuses[last] = entry.group(2)
        else:
            assert last is not None and line.startswith("   "), line
            statuses[last] += " " + line.strip()
    assert statuses, text
    return {number: words(meaning) for number, meaning in statuses.items()}


def readme_statuses(readme, name):
    """{status: words} from the README table headed by `name` under "## Exit statuses"."""
    text = open(readme, encoding="utf-8").read()
    section = text.split("\n## Exit statuses\n", 1)[1].split("\n## ", 1)[0]
    lines = section.splitlines()
    start = lines.index(f"| {name} | |")
    statuses = {}
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        row = re.fullmatch(r"\| (\d+) \| (.*) \|", line)
        assert row, line
        statuses[int(row.group(1))] = words(row.group(2).replace("`", ""))
    return statuses


def man_statuses(page):
    """{status: text} of the EXIT STATUS entries of the rendered manual `page`, each
    entry on one line: a line length that no entry reaches, and no hyphenation."""
    # -Wchar: the letters that ASCII lacks, elsewhere in the page, are left out without a word.
    command = [GROFF, "-man", "-Tascii", "-Wchar", "-P-cbou", "-rLL=20000n", "-rHY=0", page]
    rendered = subprocess.run(command, stdout=subprocess.PIPE, text=True, check=True).stdout
    section = rendered.split("\nEXIT STATUS\n", 1)[1]
    statuses = {}
    for line in section.splitlines():
        if line and not line.startswith(" "):
            break  # the next section's heading
        entry = re.match(r" +(\d+) +(\S.*)$", line)
        if entry:
            statuses[int(entry.group(1))] = words(entry.group(2))
    return statuses


def as_sentence(meaning):
    return meaning[:1].upper() + meaning[1:]


def mismatches(program, readme, man_dir):
    name = os.path.basename(program)
    listed = help_statuses(program)
    in_readme = readme_statuses(readme, name)
    in_man = man_statuses(os.path.join(man_dir, name + ".1"))
    found = []
    for where, statuses in (("README", in_readme), (f"{name}(1)", in_man)):
        for number in sorted(set(statuses) - set(listed)):
            found.append(f"{where} lists status {number}, which {name} --help does not")
        for number in sorted(set(listed) - set(statuses)):
            found.append(f"{where} lacks status {number} of {name} --help")
    for number, meaning in listed.items():
        if number in in_readme and in_readme[number] != meaning:
            found.append(f"README, {name} {number}: {in_readme[number]!r}\n"
                         f"  --help says: {meaning!r}")
        entry = in_man.get(number)
        if entry is None:
            continue
        sentence = as_sentence(meaning)
        # The words must end where --help's end, not run on into a longer word.
        if not entry.startswith(sentence) or entry[len(sentence):len(sentence) + 1].isalnum():
            found.append(f"{name}(1), {number}: {entry!r}\n  does not begin {sentence!r}")
    return found


def main():
    if not os.access(GROFF, os.X_OK):
        print(f"no {GROFF}: skipped")
        return 77
    readme, man_dir, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    found = [line for program in programs for line in mismatches(program, readme, man_dir)]
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
