#!/bin/sh
# The static library's global definitions against the checked-in list of the
# shared library's: the same calls and nothing else, so a door's own globals
# and functions (Console, Session, ...) never clash with the kit's.
# Usage: check_static_symbols.sh ARCHIVE LIST
set -eu
archive=$1
list=$2
actual=$(nm -g --defined-only "$archive" | awk 'NF == 3 { print $2, $3 }' | LC_ALL=C sort)
expected=$(grep -v -e '^#' -e '^$' "$list" | awk '$1 != "A" { sub(/@.*/, "", $2); print $1, $2 }' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "The global definitions of $archive differ from $list:"
  printf '%s\n' "$expected" > "${TMPDIR:-/tmp}/hw-expected.$$"
  printf '%s\n' "$actual" > "${TMPDIR:-/tmp}/hw-actual.$$"
  diff -u "${TMPDIR:-/tmp}/hw-expected.$$" "${TMPDIR:-/tmp}/hw-actual.$$" | tail -n +3 | head -40 || true
  rm -f "${TMPDIR:-/tmp}/hw-expected.$$" "${TMPDIR:-/tmp}/hw-actual.$$"
  exit 1
fi
echo "$(printf '%s\n' "$actual" | wc -l) global definitions, as listed"
