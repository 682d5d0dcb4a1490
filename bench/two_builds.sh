#!/usr/bin/env bash
# Two builds by turns, for "no worse than before" after a change: each round
# runs one round of each benchmark named, first with BEFORE_BUILD's
# programs, then with AFTER_BUILD's, so that both meet the same moments of
# a shared machine. Each benchmark prints its own figures, prefixed here
# with the side and the round.
# Usage: bench/two_builds.sh BEFORE_BUILD [AFTER_BUILD [ROUNDS]]
# (AFTER_BUILD is build/ by default, 5 rounds; BENCHES: default
# "vs_pyserial window_vs_pyserial paced", the scripts' names in bench/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=${1:?usage: bench/two_builds.sh BEFORE_BUILD [AFTER_BUILD [ROUNDS]]}
after=${2:-$root/build}
rounds=${3:-5}
benches=${BENCHES:-vs_pyserial window_vs_pyserial paced}
for ((round = 1; round <= rounds; round++)); do
  for bench in $benches; do
    for side in before after; do
      dir=$before
      [ "$side" = after ] && dir=$after
      BUILD_DIR=$dir bash "$root/bench/$bench.sh" 1 2>&1 | sed "s/^/$side $bench round $round: /"
    done
  done
done
