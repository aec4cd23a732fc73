#!/usr/bin/env python3
"""Every link of the documentation leads somewhere.

    docs_links_check.py [ROOT]

Reads README.md, CONTRIBUTING.md and docs/*.md under ROOT (the top of the
sources by default). Each link or picture to a file of the tree must name
one that exists; a link with a `#part` must name a heading of its file, as
GitHub makes a heading's anchor: lower case, every character but letters,
digits, blanks, `-` and `_` dropped, blanks made `-`. Links to the web are
not followed. Exits 1 naming each one that leads nowhere.
"""
import os
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def anchor(heading):
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    in_code = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                in_code = not in_code
            elif not in_code and line.startswith("#"):
                found.add(anchor(line.lstrip("#")))
    return found


def texts(root):
    names = ["README.md", "CONTRIBUTING.md"]
    names += sorted(os.path.join("docs", n) for n in os.listdir(os.path.join(root, "docs"))
                    if n.endswith(".md"))
    return [os.path.join(root, n) for n in names]


def broken(root):
    faults = []
    for path in texts(root):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # Code is quoted, not linked.
        text = re.sub(r"```.*?```", "", text, flags=re.S)
        text = re.sub(r"`[^`\n]*`", "", text)
        for target in LINK.findall(text):
            if re.match(r"[a-z]+:", target):
                continue
            file_part, _, part = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) \
                if file_part else path
            where = f"{os.path.relpath(path, root)}: ({target})"
            if not os.path.exists(linked):
                faults.append(f"{where} names no file")
            elif part and (not linked.endswith(".md") or part not in anchors(linked)):
                faults.append(f"{where} names no heading of {os.path.relpath(linked, root)}")
    return faults


def main():
    root = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else \
        os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = broken(root)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"every link of {len(texts(root))} files leads somewhere")
    return 0


if __name__ == "__main__":
    sys.exit(main())
