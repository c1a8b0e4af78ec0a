#!/usr/bin/env bash
# The end-to-end suite: the real binaries under a real terminal emulator
# (tmux) with a caller on a socket, time compressed by faketime. Each test
# file runs in a process of its own, a few at once; their logs follow in order.
# Usage: test-e2e.sh [build dir] [sanitized build dir]; with the second, a
# few plays run again against the sanitized binaries.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
asan=${2:-}
[ -n "$asan" ] && [ -d "$asan" ] && asan=$(cd "$asan" && pwd)
cd "$(dirname "$0")/../tests/e2e"
export TUMBLEROCK_SOURCE="$(cd ../.. && pwd)"
export TUMBLEROCK_E2E_TMUX=${TUMBLEROCK_E2E_TMUX:-tumblerock-e2e}
tmux -L "$TUMBLEROCK_E2E_TMUX" kill-server 2>/dev/null || true
# faketime's wrapper names its semaphore and memory after its process id and
# refuses to start when a killed run left one behind for a reused id.
for stale in /dev/shm/sem.faketime_sem_* /dev/shm/faketime_shm_*; do
  [ -e "$stale" ] || continue
  pid=${stale##*_}
  kill -0 "$pid" 2>/dev/null || rm -f "$stale"
done
logs=$(mktemp -d)
trap 'rm -rf "$logs"; tmux -L "$TUMBLEROCK_E2E_TMUX" kill-server 2>/dev/null || true' EXIT
# For a sanitized build: faketime preloads itself ahead of the sanitizer's
# runtime, and reports go to files (the pane closes with the program).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=1:log_path=$logs/sanitizer"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1:log_path=$logs/sanitizer"

# At most E2E_JOBS files at once (3 unless set): the timing of what a test
# waits for stays that of a machine the tests do not swamp.
jobs_max=${E2E_JOBS:-3}
run() {  # name build-dir unittest-names...
  local name=$1 dir=$2
  shift 2
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n; done
  (TUMBLEROCK_BUILD="$dir" timeout 600 python3 -m unittest -v "$@" > "$logs/$name.log" 2>&1
   echo $? > "$logs/$name.rc") &
}

for file in test_*.py; do
  # The library's and the packages' tests build doors and packages first:
  # scripts/test-library.sh runs them after this suite, on their own.
  case $file in test_library.py | test_packages.py) continue ;; esac
  run "${file%.py}" "$build" "${file%.py}"
done
# Under AddressSanitizer and UndefinedBehaviorSanitizer: a won game, the
# faults and the eight nodes, whose paths reach the most of the program.
if [ -n "$asan" ] && [ -x "$asan/tumblerock" ]; then
  run asan "$asan" test_games.GameTest.test_a_loss_shows_the_true_order_and_leaves_only_the_log_record \
    test_games.GameTest.test_a_caller_without_a_last_name_is_logged_with_a_blank_and_found_without \
    test_supervision.SupervisionTest.test_forced_chat_with_the_caller_typing test_faults test_nodes
fi
wait

status=0
for rc in "$logs"/*.rc; do
  name=$(basename "$rc" .rc)
  echo "== e2e: $name"
  cat "$logs/$name.log"
  [ "$(cat "$rc")" = 0 ] || status=1
done
for report in "$logs"/sanitizer.*; do
  [ -e "$report" ] || continue
  echo "== sanitizer report $(basename "$report")"
  cat "$report"
  status=1
done
exit $status
