#!/usr/bin/env bash
# The end-to-end suite: the real binaries under a real terminal emulator
# (tmux) with a caller on a socket, time compressed by faketime.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$(dirname "$0")/../tests/e2e"
export TUMBLEROCK_BUILD="$build" TUMBLEROCK_SOURCE="$(cd ../.. && pwd)"
tmux -L tumblerock-e2e kill-server 2>/dev/null || true
status=0
python3 -m unittest discover -p 'test_*.py' -v || status=$?
tmux -L tumblerock-e2e kill-server 2>/dev/null || true
exit $status
