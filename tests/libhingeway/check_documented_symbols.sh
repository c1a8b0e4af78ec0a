#!/bin/sh
# Every call the library exports is in the reference (hingeway(3)) and in
# the author's guide: a call added to the list of exported symbols without
# its documentation fails here.
# Usage: check_documented_symbols.sh LIST MANUAL_PAGE GUIDE
set -eu
list=$1
manual=$2
guide=$3
missing=0
for symbol in $(grep -v -e '^#' -e '^$' "$list" | awk '{ print $2 }' | sed 's/@.*//'); do
  for document in "$manual" "$guide"; do
    if ! grep -qw -- "$symbol" "$document"; then
      echo "$symbol is not in $document"
      missing=1
    fi
  done
done
if [ "$missing" = 0 ]; then
  echo "every exported call is documented"
fi
exit "$missing"
