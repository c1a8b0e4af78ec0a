#!/usr/bin/env bash
# Runs every test: the unit and in-process tests in the plain build, the same
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# fuzz targets and the end-to-end suite where they exist.
set -uo pipefail
build=${1:-build}
asan=${2:-build-asan}
status=0
echo "== tests (plain build)"
ctest --test-dir "$build" --output-on-failure -j 2 || status=1
echo "== tests (sanitized build)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$asan" --output-on-failure -j 2 || status=1
for extra in scripts/test-*.sh; do
  [ -x "$extra" ] || continue
  echo "== $(basename "$extra" .sh)"
  "$extra" "$build" "$asan" || status=1
done
exit $status
