#!/usr/bin/env bash
# Runs the benchmarks and prints one short table (Markdown), the figures the
# README shows. Usage: bench.sh [build dir]. A benchmark program that is not
# built is skipped with a note.
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$(dirname "$0")/.."
cmake --build "$build" --target tumblerock hingeway ansi_throughput comm_throughput idle_wait > /dev/null 2>&1 || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "| Measure | Result |"
echo "|---|---|"

if [ -x "$build/bench/ansi_throughput" ]; then
  "$build/bench/ansi_throughput" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    > "$work/ansi.txt" 2>&1
  awk '/^BM_.*ratio/ { printf "| %s vs %s | %s vs %s MB/s (ratio %s) |\n", $1, $4, $2, $5, $NF }' "$work/ansi.txt"
else
  echo "| AnsiWrite vs libvterm | skipped: bench/ansi_throughput not built |"
fi

if [ -x "$build/bench/comm_throughput" ]; then
  "$build/bench/comm_throughput" --benchmark_format=json > "$work/comm.json" 2> /dev/null
  python3 - "$work/comm.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b["bytes_per_second"] / 1e6 for b in json.load(open(sys.argv[1]))["benchmarks"]}
for kind, label in (("Socket", "socket"), ("Pty", "pseudo-terminal")):
    plain = runs.get(f"BM_PlainCopy{kind}")
    for path in ("Fossil", "Internal"):
        ours = runs.get(f"BM_ShowFile{kind}{path}")
        if plain and ours:
            print(f"| 1 MiB screen file over a {label}, {path} path, vs plain copy | "
                  f"{ours:.1f} vs {plain:.1f} MB/s ({ours / plain:.2f}) |")
PY
else
  echo "| Screen-file delivery | skipped: bench/comm_throughput not built |"
fi

if [ -x "$build/bench/idle_wait" ]; then
  "$build/bench/idle_wait" 5 > "$work/idle.txt" 2>&1
  awk '/^idle_wait/ { for (i = 1; i <= NF; i++) if ($i ~ /%$/) pct = $i;
        printf "| Processor time waiting for a key (%s) | %s of one core |\n", $2, pct }' "$work/idle.txt"
else
  echo "| Processor time waiting for a key | skipped: bench/idle_wait not built |"
fi

python3 scripts/bench_door.py "$build"
