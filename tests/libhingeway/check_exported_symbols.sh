#!/bin/sh
# The library's exported dynamic symbols, with their kind and version node,
# against the checked-in list: a symbol removed, renamed, moved to another
# version node or turned from function to data fails; a new one fails until
# it is added to the list on purpose.
# Usage: check_exported_symbols.sh LIBRARY LIST
set -eu
library=$1
list=$2
actual=$(nm -D --defined-only "$library" | awk '$2 != "A" { print $2, $3 }' | LC_ALL=C sort)
expected=$(grep -v -e '^#' -e '^$' "$list" | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "The exported symbols of $library differ from $list:"
  printf '%s\n' "$expected" > "${TMPDIR:-/tmp}/hw-expected.$$"
  printf '%s\n' "$actual" > "${TMPDIR:-/tmp}/hw-actual.$$"
  diff -u "${TMPDIR:-/tmp}/hw-expected.$$" "${TMPDIR:-/tmp}/hw-actual.$$" | tail -n +3 || true
  rm -f "${TMPDIR:-/tmp}/hw-expected.$$" "${TMPDIR:-/tmp}/hw-actual.$$"
  exit 1
fi
echo "$(printf '%s\n' "$actual" | wc -l) exported symbols, as listed"
