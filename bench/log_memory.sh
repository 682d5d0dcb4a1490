#!/usr/bin/env bash
# The log's memory and time a line, two builds by turns: bench_log_memory of
# BEFORE, then of AFTER, round after round, at the three speeds of
# bench/README.md (a 10 MB transfer at full speed, 115200 baud, a line a
# paint). Usage: bench/log_memory.sh BEFORE_BUILD [AFTER_BUILD [ROUNDS]]
# (AFTER_BUILD is build/ by default, 3 rounds).
set -euo pipefail
cd "$(dirname "$0")/.."
before=${1:?usage: bench/log_memory.sh BEFORE_BUILD [AFTER_BUILD [ROUNDS]]}
after=${2:-build}
rounds=${3:-3}
export QT_QPA_PLATFORM=offscreen
for runs in "714286 1000" "200000 27" "30000 1"; do
  for ((round = 1; round <= rounds; round++)); do
    for side in before after; do
      dir=$before
      [ "$side" = after ] && dir=$after
      # shellcheck disable=SC2086 # the two arguments
      echo "$side round $round, load $(cut -d' ' -f1 /proc/loadavg): $("$dir/bench/bench_log_memory" $runs)"
    done
  done
done
