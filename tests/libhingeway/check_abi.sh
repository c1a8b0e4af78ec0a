#!/bin/sh
# The shared library's interface against the committed baseline of its major
# version, by abidiff (Debian's abigail-tools): a call removed, or changed in
# its parameters or result, fails; calls added are listed and pass.
# Usage: check_abi.sh BASELINE LIBRARY HEADERS_DIR
set -u
baseline=$1
library=$2
headers=$3
command -v abidiff > /dev/null || { echo "abidiff is missing (package abigail-tools)"; exit 1; }
abidiff --fail-no-debug-info --headers-dir2 "$headers" --drop-private-types --exported-interfaces-only \
  "$baseline" "$library"
status=$?
# abidiff's status is a set of bits: 1 an error, 2 a usage error, 4 a
# change, 8 a change that breaks what was built against the baseline.
if [ $((status & 11)) -ne 0 ]; then
  echo "$library is not compatible with $baseline (abidiff status $status)"
  exit 1
fi
echo "$library keeps the interface of $baseline"
