#!/usr/bin/env bash
# Hingeway as other doors and sysops get it, after the end-to-end suite and
# on its own (these tests build first): the library installed with DESTDIR,
# the sample door and the author's first door built only against it and
# played (tests/e2e/test_library.py); the Debian packages built by `make
# deb`, installed by dpkg into a throwaway root and played from there
# (tests/e2e/test_packages.py).
# Usage: test-library.sh [build dir]
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$(dirname "$0")/../tests/e2e"
export TUMBLEROCK_SOURCE="$(cd ../.. && pwd)"
export TUMBLEROCK_BUILD="$build"
# tmux servers of their own: the end-to-end suite's are never touched.
export TUMBLEROCK_E2E_TMUX="${TUMBLEROCK_E2E_TMUX:-tumblerock-e2e}-library"
status=0
for module in test_library test_packages; do
  echo "-- $module"
  timeout 1800 python3 -m unittest -v "$module" 2>&1 || status=1
done
exit $status
