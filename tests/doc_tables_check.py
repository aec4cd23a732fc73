#!/usr/bin/env python3
"""The exit statuses and fatal codes, said alike wherever they are said.

    doc_tables_check.py GROFF MANUAL BEHAVIOUR WINDOWS_README

The manual page's EXIT STATUS (MANUAL, the page as a Linux build configures
it, rendered by GROFF) and the table under "Exit status and messages" in
BEHAVIOUR (docs/behaviour.md) must give the same statuses and the same
fatal codes, each in the same words: letter case, punctuation, markup and
a link to another section aside. WINDOWS_README (docs/README-windows.txt),
which says each in a line, must list the same statuses and codes.
"""
import re
import subprocess
import sys


def words(text):
    return re.findall(r"[a-z0-9]+", text.lower())


def manual_entries(groff, manual):
    """({status: text}, {code: text}) of the rendered EXIT STATUS."""
    out = subprocess.run([groff, "-man", "-Tascii", "-P-cbou", "-rLL=2000n", "-rHY=0", manual],
                         check=True, capture_output=True, text=True).stdout
    section = out.split("\nEXIT STATUS\n", 1)[1]
    section = re.split(r"\n(?=[A-Z])", section, maxsplit=1)[0]
    tables, current, number = ({}, {}), 0, None
    for line in section.split("\n"):
        entry = re.match(r" {7}(\d+) +(\S.*)$", line)
        if entry:
            number = int(entry.group(1))
            tables[current][number] = entry.group(2)
        elif re.match(r" {7}\S", line):
            current, number = 1, None  # "The fatal codes ...": the codes follow
        elif line.strip() and number is not None:
            tables[current][number] += " " + line.strip()
    return tables


def behaviour_entries(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## Exit status and messages\n", 1)[1].split("\n## ", 1)[0]
    tables = ({}, {})
    for status, code, meaning in re.findall(r"^\| *(\d+) *\| *(\d*) *\| *(.*?) *\|$", section,
                                            re.MULTILINE):
        meaning = re.sub(r" ?\(see \[[^\]]*\]\([^)]*\)\)", "", meaning)
        meaning = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", meaning)
        if code:
            tables[1][int(code)] = meaning
        else:
            tables[0][int(status)] = meaning
    return tables


def windows_numbers(path):
    """The statuses and codes the Windows README's short tables list."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\nWhat the status means\n", 1)[1].split("\n\n\n", 1)[0]
    statuses, codes = section.split("\n    code ", 1)
    return ({int(n) for n in re.findall(r"^ {4}(\d+) ", statuses, re.MULTILINE)},
            {int(n) for n in re.findall(r"^ {4}(\d+) ", codes, re.MULTILINE)})


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip())
    groff, manual, behaviour, windows = sys.argv[1:]
    faults = []
    in_manual, in_behaviour = manual_entries(groff, manual), behaviour_entries(behaviour)
    for kind, ours, theirs in zip(("statuses", "codes"), in_manual, in_behaviour):
        if not ours:
            faults.append(f"the manual lists no {kind}")
        if sorted(ours) != sorted(theirs):
            faults.append(f"{kind}: the manual has {sorted(ours)}, behaviour.md {sorted(theirs)}")
        for number in sorted(set(ours) & set(theirs)):
            if words(ours[number]) != words(theirs[number]):
                entry = kind[:-2 if kind == 'statuses' else -1]
                faults.append(f"{entry} {number} is said otherwise:\n"
                              f"  manual:       {ours[number]}\n"
                              f"  behaviour.md: {theirs[number]}")
    for kind, ours, listed in zip(("statuses", "codes"), in_manual, windows_numbers(windows)):
        if sorted(ours) != sorted(listed):
            faults.append(f"{kind}: the manual has {sorted(ours)}, "
                          f"the Windows README {sorted(listed)}")
    if faults:
        sys.exit("\n".join(faults))
    print(f"statuses {sorted(in_manual[0])} and codes {sorted(in_manual[1])} said alike")
    return 0


if __name__ == "__main__":
    sys.exit(main())
