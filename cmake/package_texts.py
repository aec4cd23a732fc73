#!/usr/bin/env python3
"""The texts of the packages, made from the sources at build time.

    package_texts.py text IN OUT [--crlf] [--without-page MARK]
        IN as OUT; with --crlf with CR LF line ends, for Notepad. With
        --without-page (a package made without the page in the browser),
        what names the page (MARK: web\\ or /web/) is left out: a line of
        an indented listing on its own, a paragraph of prose whole.

    package_texts.py guides ROOT OUT FILE...
        The guides for the Windows packages: each FILE (a path under ROOT,
        the top of the sources: README.md, docs/recipes.md, docs/sample.png)
        into the folder OUT, side by side, a Markdown file as NAME.txt with
        CR LF line ends and a UTF-8 mark (they are not plain ASCII, and
        Notepad before Windows 10 reads a text without one in the code
        page), a picture as it is. A link to another FILE is made to name
        it as it now stands (docs/recipes.md#many-files in README.md becomes
        recipes.txt#many-files); a guide that writes ImageMagick 6's
        command gets a line first that says to type magick on Windows.
"""
import os
import re
import sys
import textwrap

LINK = re.compile(r"(\]\()([^)\s#]*)(#[^)\s]*)?(\))")
CONVERT_LINE = re.compile(r"^\s*convert ", re.MULTILINE)
WINDOWS_NOTE = ("On Windows: the commands here are written for a POSIX shell. In the command "
                "prompt and PowerShell, ImageMagick's command is magick: type magick where a "
                "line starts with convert, which on Windows is a system command that converts a "
                "FAT disk to NTFS (windows.txt).")


def without_page(text, mark):
    end = "\n" if text.endswith("\n") else ""
    paragraphs = text[:len(text) - len(end)].split("\n\n")
    kept = []
    for paragraph in paragraphs:
        if mark not in paragraph:
            kept.append(paragraph)
            continue
        lines = paragraph.split("\n")
        if all(line.startswith("    ") for line in lines if line):
            kept.append("\n".join(line for line in lines if mark not in line))
    return "\n\n".join(kept) + end


def write(path, text, crlf, mark):
    data = text.replace("\r\n", "\n")
    if crlf:
        data = data.replace("\n", "\r\n")
    with open(path, "wb") as f:
        f.write((("\ufeff" if mark else "") + data).encode("utf-8"))


def text_command(args):
    source, out = args[0], args[1]
    crlf = "--crlf" in args
    with open(source, encoding="utf-8") as f:
        text = f.read().replace("\r\n", "\n")
    if "--without-page" in args:
        text = without_page(text, args[args.index("--without-page") + 1])
    write(out, text, crlf, mark=False)


def flat_name(path):
    name = os.path.basename(path)
    return name[:-len(".md")] + ".txt" if name.endswith(".md") else name


def guides_command(args):
    root, out, files = args[0], args[1], args[2:]
    names = {os.path.normpath(f): flat_name(f) for f in files}
    if len(set(names.values())) != len(names):
        sys.exit(f"package_texts.py: two guides of one name among {sorted(names)}")
    os.makedirs(out, exist_ok=True)
    for source, name in names.items():
        with open(os.path.join(root, source), "rb") as f:
            data = f.read()
        if not source.endswith(".md"):
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
            continue
        text = data.decode("utf-8").replace("\r\n", "\n")
        here = os.path.dirname(source)

        def relink(match):
            target = match.group(2)
            if not target or "://" in target or target.startswith("mailto:"):
                return match.group(0)
            resolved = os.path.normpath(os.path.join(here, target))
            if resolved not in names:
                return match.group(0)
            return match.group(1) + names[resolved] + (match.group(3) or "") + match.group(4)

        text = LINK.sub(relink, text)
        if CONVERT_LINE.search(text) and name != "windows.txt":
            text = textwrap.fill(f"({WINDOWS_NOTE})", width=78) + "\n\n" + text
        write(os.path.join(out, name), text, crlf=True, mark=True)


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "text":
        text_command(sys.argv[2:])
    elif len(sys.argv) >= 5 and sys.argv[1] == "guides":
        guides_command(sys.argv[2:])
    else:
        sys.exit(__doc__.strip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
