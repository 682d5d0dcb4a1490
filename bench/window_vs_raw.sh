#!/usr/bin/env bash
# Runs the raw loop and the window benchmark by turns, ROUNDS times, so that
# both meet the same load on a shared machine. Usage:
#   bench/window_vs_raw.sh [BUILD_DIR] [ROUNDS] [BYTES]
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
bytes=${3:-10000000}
for ((i = 1; i <= rounds; i++)); do
  echo "round $i, load $(cut -d' ' -f1 /proc/loadavg)"
  "$build/bench/bench_raw_loop" "$bytes"
  "$build/bench/bench_window" "$bytes" 2>/dev/null
done
