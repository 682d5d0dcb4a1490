#!/usr/bin/env bash
# sender-cli next to the raw loop over a pty, then on a pty paced like a
# serial line by sender-device (bench/paced.sh), against that line's limit.
# Usage: bench/cli.sh [RUNS]   (BUILD_DIR: the build, default build/;
# SIZE: bytes for the pty runs, default 2 MB; BAUDS and SECONDS_A_RUN as for
# bench/paced.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-3}
size=${SIZE:-2000000}

blocks_per_s() { sed -n 's/.* all \([0-9]*\) blocks\/s.*/\1/p'; }

echo "Over a pty, $size bytes, blocks per second (raw loop and sender-cli in turn):"
for i in $(seq "$runs"); do
  raw=$("$build/bench/bench_raw_loop" "$size" | blocks_per_s)
  cli=$("$build/bench/bench_cli_throughput" "$size" | blocks_per_s)
  awk -v i="$i" -v r="$raw" -v c="$cli" \
    'BEGIN { printf "  run %d: raw loop %d, sender-cli %d, ratio %.3f\n", i, r, c, c / r }'
done

# The paced line, at 115200 and 921600 baud unless BAUDS says otherwise.
"$root/bench/paced.sh" "$runs"
