#!/usr/bin/env bash
# The window benchmark next to the raw loop, by turns, so that both meet the
# same load on a shared machine; each round ends with the window's share of
# the raw loop's rate.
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
  echo "$raw_line"
  echo "$window_line"
  raw=$(blocks_per_s <<<"$raw_line")
  window=$(blocks_per_s <<<"$window_line")
  echo "window / raw loop: $(awk -v w="$window" -v r="$raw" 'BEGIN { printf "%.2f", w / r }')"
done
