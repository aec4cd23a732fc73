#!/usr/bin/env python3
"""Fails when a 32-bit Arm program holds a NEON instruction outside its NEON kernel,
or says that it needs more than Debian's armhf baseline.

usage: arm_baseline_check.py OBJDUMP PROGRAM KERNEL [READELF]

Debian's armhf promises ARMv7-A, Thumb-2 and VFPv3 with 16 double
registers, and no NEON: the NEON kernel alone is built with NEON, and it
runs only where the system reports NEON. Code of any other function that
uses NEON (a quad register, a double register past d15, an element or
structure load or store, an integer vector type) would stop the program
with an illegal instruction on a CPU without it, whether or not a test
reaches that code. PROGRAM is read unstripped, with its symbols; KERNEL is
the one function allowed to use NEON, by its name (pack_block_neon).

With READELF, the program's build attributes (readelf -A) are read too:
they must say what the program needs, the baseline, and no more (no NEON,
no VFP with 32 double registers), so that a tool or a loader that reads
them does not refuse the program on a CPU without NEON.
"""

import re
import subprocess
import sys

FUNCTION = re.compile(r"^[0-9a-f]+ <([^>]+)>:$")
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\s+(v\S*)\s*(.*)$")
NEON_OPERAND = re.compile(r"\bq([0-9]|1[0-5])\b|\bd(1[6-9]|2[0-9]|3[01])\b")
NEON_MNEMONIC = re.compile(r"^v(ld|st)[1-4]|\.([iusp](8|16|32|64)|8|16|64)$")


def neon_uses(disassembly, kernel):
    """[(function, instruction)] of the NEON instructions outside kernel."""
    found = []
    function = None
    for line in disassembly.splitlines():
        start = FUNCTION.match(line)
        if start:
            function = start.group(1).split("(")[0]
            continue
        insn = INSTRUCTION.match(line)
        if not insn or function == kernel:
            continue
        mnemonic, operands = insn.groups()
        operands = operands.split("@")[0]
        # VFP's conversions name integer types too (vcvt.s32.f64).
        vector_type = NEON_MNEMONIC.search(mnemonic) and not mnemonic.startswith("vcvt")
        if vector_type or NEON_OPERAND.search(operands):
            found.append((function, f"{mnemonic} {operands}".strip()))
    return found


# The attributes the program must carry, as readelf -A names them, and the
# ones it must not.
BASELINE = {"Tag_CPU_arch": "v7", "Tag_CPU_arch_profile": "Application",
            "Tag_THUMB_ISA_use": "Thumb-2", "Tag_FP_arch": "VFPv3-D16"}
BEYOND = ("Tag_Advanced_SIMD_arch",)


def attribute_faults(attributes):
    """What readelf -A's listing says beyond, or short of, the baseline."""
    found = {}
    for line in attributes.splitlines():
        tag, _, value = line.strip().partition(":")
        if tag.startswith("Tag_"):
            found[tag] = value.strip()
    faults = [f"{tag}: {found.get(tag, 'missing')}, expected {value}"
              for tag, value in BASELINE.items() if found.get(tag) != value]
    faults += [f"{tag}: {found[tag]}" for tag in BEYOND if tag in found]
    return faults


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit("usage: arm_baseline_check.py OBJDUMP PROGRAM KERNEL [READELF]")
    objdump, program, kernel = sys.argv[1:4]
    readelf = sys.argv[4] if len(sys.argv) == 5 else None
    faults = []
    if readelf:
        done = subprocess.run([readelf, "-A", program], capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"{readelf} -A {program} failed:\n{done.stderr}")
        faults = attribute_faults(done.stdout)
        if faults:
            print(f"{program}: its build attributes say more than the armhf baseline:")
            for fault in faults:
                print(f"  {fault}")
        else:
            print(f"{program}: build attributes of the armhf baseline")
    done = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", program],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{objdump} -d {program} failed:\n{done.stderr}")
    if f"<{kernel}(" not in done.stdout:
        sys.exit(f"{program}: no function {kernel} (stripped, or the kernel left out)")
    found = neon_uses(done.stdout, kernel)
    if found:
        print(f"{program}: NEON outside {kernel}:")
        for function, instruction in found[:20]:
            print(f"  {function}: {instruction}")
        return 1
    print(f"{program}: NEON only in {kernel}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
