"""What the packages' texts must be, for package_check.py.

The .deb carries the guides as the sources hold them under
/usr/share/doc/dromlish/ (README.md, docs/*.md and their pictures), every
link between them resolving, and a manual page that names only what the
package installs, the guides by their installed paths, and convert(1) (the
name Debian's ImageMagick has a page for). The zips carry, beside the
program, texts for Windows users: README.txt written for cmd and
PowerShell (plain ASCII text, no Markdown, nothing of a POSIX system, no
command that starts with convert), MANUAL.txt with no word broken at a
line's end, CHANGES.txt and LICENSE.txt, all with CR LF line ends; the
guides in guides\\ as text files that Notepad reads (CR LF, a UTF-8 mark),
their links naming the files beside them. A text names web\\index.html, or
/usr/share/dromlish/web/, only where the package carries the page: every
path of the package that a text names must be in it.
"""
import gzip
import os
import re
import subprocess

DOC = "usr/share/doc/dromlish"
DEB_GUIDES = ["README.md", "docs/recipes.md", "docs/behaviour.md", "docs/troubleshooting.md",
              "docs/windows.md"]
ZIP_TOP = {"dromlish.exe", "README.txt", "LICENSE.txt", "MANUAL.txt", "CHANGES.txt"}
ZIP_GUIDES = ["README.txt", "windows.txt", "recipes.txt", "behaviour.txt", "troubleshooting.txt"]

LINK = re.compile(r"\]\(([^)\s]+)\)")
# What a README for Windows users must not hold: Markdown's marks, and the
# words of a POSIX system.
MARKDOWN = [("a Markdown link", re.compile(r"\]\(")), ("a code fence", re.compile(r"```")),
            ("a Markdown heading", re.compile(r"^#+ ", re.MULTILINE)),
            ("a backtick", re.compile(r"`"))]
POSIX = [re.compile(p) for p in (r"apt-get", r"\bsudo\b", r"build/default", r"\bexport\b", r"~/",
                                 r"\$HOME", r"\bman\b", r"/usr/", r"/dev/", r"\bls -l\b")]
COMMAND_CONVERT = re.compile(r"^\s*convert ", re.MULTILINE)


def slugs(text):
    """The anchors of a Markdown text's headings, as GitHub makes them."""
    found, seen, fenced = set(), {}, False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
        heading = None if fenced else re.match(r"#{1,6} +(.*?) *#*$", line)
        if heading:
            slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8-sig").replace("\r\n", "\n")


def link_faults(root, names):
    """Links of the texts names (paths under root) that lead nowhere: to no
    file of root, or to no heading of the text they name."""
    faults = []
    for name in names:
        here = os.path.dirname(name)
        for target in LINK.findall(read_text(os.path.join(root, name))):
            if "://" in target or target.startswith("mailto:"):
                continue
            path, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(here, path)) if path else name
            full = os.path.join(root, linked)
            if linked.startswith("..") or not os.path.exists(full):
                faults.append(f"{name} links {target}, which the package does not hold")
            elif anchor and linked.endswith((".md", ".txt")) and \
                    anchor not in slugs(read_text(full)):
                faults.append(f"{name} links {target}, whose heading is not there")
    return faults


def broken_words(text):
    """Words that groff broke at a line's end (Win-/dows), told from a
    hyphen of the text (file-/size) by the word appearing whole elsewhere."""
    found = []
    for head, tail in re.findall(r"([A-Za-z]+)-\n\s*([A-Za-z]+)", text):
        if re.search(rf"\b{head}{tail}\b", text):
            found.append(f"{head}-{tail}")
    return found


def deb_faults(root, page):
    faults = []
    for guide in DEB_GUIDES:
        if not os.path.isfile(os.path.join(root, DOC, guide)):
            faults.append(f"no {DOC}/{guide}")
    guides = [os.path.relpath(os.path.join(d, f), os.path.join(root, DOC))
              for d, _, files in os.walk(os.path.join(root, DOC))
              for f in files if f.endswith(".md")]
    faults += link_faults(os.path.join(root, DOC), sorted(guides))
    with gzip.open(os.path.join(root, "usr/share/man/man1/dromlish.1.gz"), "rb") as f:
        page_source = f.read()
    # As the reader sees it, in lines long enough that no path is broken.
    manual = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", "-rLL=2000n", "-rHY=0"],
                            input=page_source, check=True, capture_output=True).stdout.decode()
    texts = {"the manual": manual}
    readme_debian = os.path.join(root, DOC, "README.Debian")
    if os.path.isfile(readme_debian):
        texts["README.Debian"] = read_text(readme_debian)
    for title, text in texts.items():
        for path in sorted(set(re.findall(r"/usr/[\w./-]*\w/?", text))):
            if not os.path.exists(os.path.join(root, path.lstrip("/"))):
                faults.append(f"{title} names {path}, which the package does not hold")
    if not page and "web/index.html" in manual:
        faults.append("the manual names web/index.html in a package without the page")
    for guide in re.findall(r"(?<![\w/])docs/\w+\.md", manual):
        faults.append(f"the manual names {guide}, which is installed as /{DOC}/{guide}")
    if f"/{DOC}/docs/recipes.md" not in manual:
        faults.append(f"the manual does not name the recipes as /{DOC}/docs/recipes.md")
    if "magick(1)" in manual or "convert(1)" not in manual:
        faults.append("the manual's SEE ALSO names magick(1), which Debian has no page for, "
                      "or not convert(1)")
    return faults


def crlf_faults(data):
    rest = data.replace(b"\r\n", b"")
    faults = []
    if b"\n" in rest or b"\r" in rest:
        faults.append("a line end that is not CR LF")
    if not data.endswith(b"\r\n"):
        faults.append("no line end after the last line")
    return faults


def named_path_faults(title, text, names):
    """The files of the zip (names) that text names, as guides\\X or web\\X,
    and that are not in it."""
    faults = []
    for folder, rest in set(re.findall(r"\b(guides|web)\\([\w.-]*\w)?", text)):
        path = f"{folder}/{rest}" if rest else f"{folder}/"
        if not any(n == path or n.startswith(path if not rest else path + "/") for n in names):
            faults.append(f"{title} names {folder}\\{rest or ''}, which the zip does not hold")
    return faults


def readme_faults(text, page):
    faults = []
    if not text.startswith("dromlish for Windows\n"):
        faults.append("no Windows title at its start")
    for what, mark in MARKDOWN:
        if mark.search(text):
            faults.append(what)
    for posix in POSIX:
        found = posix.search(text)
        if found:
            faults.append(f"{found.group(0)!r}, which is no Windows'")
    if COMMAND_CONVERT.search(text):
        faults.append("a command that starts with convert")
    for wanted in ("magick photo.png -depth 8 bgr:photo.dat", "echo %errorlevel%", "$LASTEXITCODE",
                   "Hardcore exit, any error", "guides\\windows.txt"):
        if wanted not in text:
            faults.append(f"no {wanted!r}")
    if ("web\\" in text) != page:
        faults.append("web\\ named in a package without the page" if not page else "no web\\")
    return faults


def manual_txt_faults(text, page):
    faults = []
    for wanted in ("2 x floor(n / 3)", "magick photo.png", "for %%f in (pics\\*.dat)",
                   "guides\\windows.txt"):
        if wanted not in text:
            faults.append(f"no {wanted!r}")
    for posix in ("/dev/null", "ulimit", "'*.dat'", "/usr/share"):
        if posix in text:
            faults.append(f"{posix!r}, which is no Windows'")
    broken = broken_words(text)
    if broken:
        faults.append(f"words broken at a line's end: {', '.join(broken[:5])}")
    if not page and "index.html" in text:
        faults.append("index.html named in a package without the page")
    return faults


def zip_faults(z, page):
    """What is wrong with the texts of the open zip z."""
    names = [n for n in z.namelist() if not n.endswith("/")]
    faults = []
    top = {n for n in names if "/" not in n}
    if top != ZIP_TOP:
        faults.append(f"at its top {sorted(top)}, not {sorted(ZIP_TOP)}")
    for guide in ZIP_GUIDES:
        if f"guides/{guide}" not in names:
            faults.append(f"no guides\\{guide}")
    for name in sorted(top - {"dromlish.exe"}):
        data = z.read(name)
        found = crlf_faults(data)
        if any(b > 127 for b in data):
            found.append("bytes that are not ASCII")
        text = data.decode("utf-8", errors="replace").replace("\r\n", "\n")
        if name == "README.txt":
            found += readme_faults(text, page)
        elif name == "MANUAL.txt":
            found += manual_txt_faults(text, page)
        elif name == "CHANGES.txt" and not text.startswith("dromlish ("):
            found.append("no entry of a version at its start")
        if name in ("README.txt", "MANUAL.txt"):
            found += named_path_faults(name, text, names)
        faults += [f"{name}: {fault}" for fault in found]
    for name in sorted(n for n in names if n.startswith("guides/") and n.endswith(".txt")):
        data = z.read(name)
        found = crlf_faults(data)
        if not data.startswith(b"\xef\xbb\xbf"):
            found.append("no UTF-8 mark")
        faults += [f"{name}: {fault}" for fault in found]
    return faults


def zip_link_faults(folder):
    """Links of the unzipped guides (folder/guides) that lead nowhere."""
    guides = os.path.join(folder, "guides")
    if not os.path.isdir(guides):
        return []
    return link_faults(guides, sorted(n for n in os.listdir(guides) if n.endswith(".txt")))
