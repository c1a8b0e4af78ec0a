#!/usr/bin/env bash
# Builds the fuzz targets (control file, every drop-file reader) with clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer into fuzz-build/,
# replays the kept regression inputs, then fuzzes each target briefly from
# its seed corpus. FUZZ_SECONDS sets the time per target (default 10).
# The build directories passed as $1 $2 are not needed here.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-10}
root=$PWD
out=$root/fuzz-build

cmake -S fuzz -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$out" -j 2 >/dev/null || { cmake --build "$out" -j 1; exit 1; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "$out"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds=$root/fuzz/corpus/$name
  regressions=$root/fuzz/regressions/$name
  work=$out/corpus/$name
  mkdir -p "$work" "$out/artifacts"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if ! "$target" "$regressions"/* >"$out/$name.regressions.log" 2>&1; then
      echo "FAIL $name: a kept regression input fails again (see $out/$name.regressions.log)"
      status=1
      continue
    fi
  fi
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$out/artifacts/$name-" "$work" "$seeds" >"$out/$name.log" 2>&1; then
    echo "ok   $name ($(grep -o 'DONE.*' "$out/$name.log" | head -1))"
  else
    echo "FAIL $name (see $out/$name.log; inputs in $out/artifacts/)"
    tail -30 "$out/$name.log"
    status=1
  fi
done
exit $status
