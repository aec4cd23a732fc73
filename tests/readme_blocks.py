"""The code blocks of the documentation, in the order it is read.

The documentation is README.md and the guides its contents list (the
links under its heading "Documentation" to .md files), in that order.

A fenced block names its language after the opening fence (```bat,
```powershell, ```c, ```text); a block indented by four spaces is a
POSIX shell block, and so is a fenced ```sh one. A shell block whose first
line starts with "# On the device" is meant for the board with the panel
and is shown, never run.
"""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(ROOT, "README.md")
DEVICE_MARK = "# On the device"


def documents(root=ROOT):
    """README.md and the guides of its contents, in order, as paths."""
    readme = os.path.join(root, "README.md")
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    contents = text.split("\n## Documentation\n", 1)[1].split("\n## ", 1)[0]
    guides = re.findall(r"\]\(([^)#]+\.md)\)", contents)
    return [readme] + [os.path.join(root, g) for g in guides]


def blocks(path=README):
    """[(language, text, line)] with each block's text as a reader copies
    it (indentation of an indented block removed, one newline a line) and
    the README line it starts on."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            language = line[3:].strip() or "text"
            end = i + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            found.append((language, "".join(row + "\n" for row in lines[i + 1:end]), i + 2))
            i = end + 1
            continue
        if line.startswith("    ") and line.strip() and (i == 0 or not lines[i - 1].strip()):
            end = i
            while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
                end += 1
            while not lines[end - 1].strip():
                end -= 1
            found.append(("sh", "".join(row[4:] + "\n" for row in lines[i:end]), i + 1))
            i = end
            continue
        i += 1
    return found


def runnable(language, text):
    """Whether the README check runs the block: shell blocks that are not
    for the device."""
    return language == "sh" and not text.startswith(DEVICE_MARK)


def holding(lines, language=None):
    """The first block of the documentation that holds lines (whole lines,
    in a row), of the language given; None when there is none."""
    for path in documents():
        for block_language, text, _ in blocks(path):
            if language is not None and block_language != language:
                continue
            if text.startswith(lines) or ("\n" + lines) in text:
                return text
    return None
