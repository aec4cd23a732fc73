#!/usr/bin/env python3
"""Reads a built program and fails unless it carries its hardening.

usage: hardening_check.py --readelf READELF --objdump OBJDUMP PROGRAM [OBJECT...]

Linux programs (ELF) are read with readelf, Windows programs (PE) with
objdump. Each check is one pattern that the tool's output must hold; every
missing one is reported. On x86 the program's own OBJECTs are disassembled
for the control-flow protection marks (endbr64/endbr32 at function entries):
the program as a whole carries the ELF note only when the C library's start
files have it too, which not every distribution's do. Clash protection
leaves no mark in the file and is not checked here. Exit status: 0 all
present, 1 one or more missing, 77 a tool needed is not installed.
"""

import argparse
import re
import shutil
import subprocess
import sys

SKIP = 77

# (what is checked, tool arguments, pattern the output must match)
ELF_CHECKS = [
    ("position-independent (PIE)", ["-hW"], r"Type:\s+DYN"),
    ("position-independent (PIE)", ["-dW"], r"FLAGS_1\).*\bPIE\b"),
    ("RELRO", ["-lW"], r"\bGNU_RELRO\b"),
    ("BIND_NOW", ["-dW"], r"\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b"),
    ("non-executable stack", ["-lW"], r"GNU_STACK(\s+\S+){5}\s+RW\s"),
    ("stack protector", ["--dyn-syms", "-W"], r"\b__stack_chk_fail\b"),
    ("fortified calls", ["--dyn-syms", "-W"], r"\b__(?!stack_chk)\w+_chk\b"),
]
# Disassembly of our own objects, with objdump.
X86_OBJECT_CHECKS = [
    ("control-flow protection", ["-d"], r"\bendbr(64|32)\b"),
]

PE_CHECKS = [
    ("no link time in the header", ["-p"], r"Time/Date\s+(Thu Jan\s+1 00:00:00 1970|0+)\s*$"),
    ("DYNAMIC_BASE", ["-p"], r"^\s*DYNAMIC_BASE\b"),
    ("NX_COMPAT", ["-p"], r"^\s*NX_COMPAT\b"),
    # Static runtime: the handler is linked in, found in the symbol table.
    # Fortified calls are not looked for: the Windows program copies only
    # through pointers whose object size the compiler cannot see, so no
    # checked call is left in it to find.
    ("stack protector", ["-t"], r"\b_?__stack_chk_fail\b"),
]
PE32_CHECKS = [
    ("large address aware", ["-p"], r"^\s*large address aware\b"),
]
PE32PLUS_CHECKS = [
    ("HIGH_ENTROPY_VA", ["-p"], r"^\s*HIGH_ENTROPY_VA\b"),
]


def file_kind(path):
    """('elf' | 'pe32' | 'pe32+', is it x86) from the headers, or None."""
    with open(path, "rb") as f:
        head = f.read(4096)
    if head[:4] == b"\x7fELF":
        little = head[5] == 1
        machine = int.from_bytes(head[18:20], "little" if little else "big")
        return "elf", machine in (0x03, 0x3E)
    if head[:2] == b"MZ":
        pe = int.from_bytes(head[0x3C:0x40], "little")
        if head[pe:pe + 4] == b"PE\0\0":
            machine = int.from_bytes(head[pe + 4:pe + 6], "little")
            magic = int.from_bytes(head[pe + 24:pe + 26], "little")
            return ("pe32+" if magic == 0x20B else "pe32"), machine in (0x14C, 0x8664)
    return None


def missing_marks(tool, checks, path, outputs):
    """The checks whose pattern is not in the tool's output for path."""
    missing = []
    for name, args, pattern in checks:
        key = (path, tuple(args))
        if key not in outputs:
            outputs[key] = run(tool, args, path)
        if not re.search(pattern, outputs[key], re.MULTILINE):
            missing.append(f"{name} (no match for /{pattern}/ in {tool} {' '.join(args)} {path})")
    return missing


def run(tool, args, program):
    done = subprocess.run([tool, *args, program], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{tool} {' '.join(args)} failed:\n{done.stderr}")
    return done.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("program")
    parser.add_argument("objects", nargs="*")
    opts = parser.parse_args()

    kind = file_kind(opts.program)
    if kind is None:
        sys.exit(f"{opts.program}: neither an ELF nor a PE program")
    form, x86 = kind
    if form == "elf":
        tool = opts.readelf
        checks = ELF_CHECKS
    else:
        tool = opts.objdump
        checks = PE_CHECKS + (PE32PLUS_CHECKS if form == "pe32+" else PE32_CHECKS)
    object_checks = X86_OBJECT_CHECKS if x86 else []
    for t in {tool, opts.objdump if object_checks else tool}:
        if not t or shutil.which(t) is None:
            print(f"SKIP: {t or 'readelf/objdump'} not found; cannot read {opts.program}")
            return SKIP
    if object_checks and not opts.objects:
        sys.exit("x86: the program's own objects are needed for the control-flow check")

    outputs = {}
    missing = missing_marks(tool, checks, opts.program, outputs)
    for path in opts.objects if object_checks else []:
        missing += missing_marks(opts.objdump, object_checks, path, outputs)
    if missing:
        print(f"{opts.program} ({form}) lacks:")
        for m in missing:
            print(f"  {m}")
        return 1
    names = sorted({c[0] for c in checks + object_checks})
    print(f"{opts.program} ({form}): {', '.join(names)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
