#!/usr/bin/env bash
# Real conversions under valgrind's memcheck: a small file, a large one
# (many pieces) and a fatal exit. Any memcheck
# error, or a definite leak, fails the test.
#   valgrind_check.sh VALGRIND PROGRAM WORKDIR
set -euo pipefail
valgrind=$1
program=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"

memcheck() {
    "$valgrind" -q --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect "$program" "$@"
}

head -c 3001 /dev/urandom > small.dat
head -c $((5 << 20)) /dev/urandom > large.dat
for f in small.dat large.dat; do
    memcheck "$f"
    want=$(( $(stat -c %s "$f") / 3 * 2 ))
    got=$(stat -c %s vesk.raw)
    if [ "$want" != "$got" ]; then
        echo "$f: vesk.raw has $got bytes, want $want"
        exit 1
    fi
done

mkdir sub
status=0
memcheck sub 2> err.txt || status=$?
if [ "$status" != 1 ] || [ "$(cat err.txt)" != "Hardcore exit, any error: 10" ]; then
    echo "directory input: status $status, standard error:"
    cat err.txt
    exit 1
fi
echo "memcheck: no errors"
