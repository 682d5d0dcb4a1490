#!/usr/bin/env bash
# The window benchmark next to the raw loop, by turns, so that all meet the
# same load on a shared machine: the raw loop, the window, and the serial port
# with the file sender but no window (--no-view). Each round ends with their
# shares of the raw loop's rate.
# Usage: bench/window_vs_raw.sh [ROUNDS]   (BUILD_DIR: the build, default
# build/; SIZE: bytes, default 10 MB)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
rounds=${1:-5}
size=${SIZE:-10000000}

blocks_per_s() { sed -n 's/.* all \([0-9]*\) blocks\/s.*/\1/p'; }

for i in $(seq "$rounds"); do
  echo "round $i, load $(cut -d' ' -f1 /proc/loadavg)"
  raw_line=$("$build/bench/bench_raw_loop" "$size")
  window_line=$("$build/bench/bench_window" "$size" 2>/dev/null)
  bare_line=$("$build/bench/bench_window" "$size" --no-view 2>/dev/null)
  printf '%s\n' "$raw_line" "$window_line" "$bare_line"
  raw=$(blocks_per_s <<<"$raw_line")
  window=$(blocks_per_s <<<"$window_line")
  bare=$(blocks_per_s <<<"$bare_line")
  awk -v w="$window" -v b="$bare" -v r="$raw" \
    'BEGIN { printf "of the raw loop: window %.2f, no view %.2f\n", w / r, b / r }'
done
