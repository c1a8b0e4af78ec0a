#!/usr/bin/env bash
# One scripted game won with the door under valgrind's memcheck; any error
# or definite leak fails it. Usage: test-valgrind.sh [build dir].
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
if ! command -v valgrind > /dev/null; then
  echo "valgrind is not installed: skipped"
  exit 0
fi
cd "$(dirname "$0")/../tests/e2e"
export TUMBLEROCK_BUILD="$build" TUMBLEROCK_SOURCE="$(cd ../.. && pwd)"
export TUMBLEROCK_E2E_TMUX=${TUMBLEROCK_E2E_TMUX:-tumblerock-valgrind}
status=0
timeout 600 python3 valgrind_game.py || status=1
tmux -L "$TUMBLEROCK_E2E_TMUX" kill-server 2>/dev/null || true
exit $status
