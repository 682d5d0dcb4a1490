#!/usr/bin/env bash
# sender-cli next to the raw loop over a pty, then on a pty paced like a
# 115200-baud line by sender-device, against that line's limit.
# Usage: bench/cli.sh [RUNS]   (BUILD_DIR: the build, default build/;
# SIZE: bytes for the pty runs, default 2 MB; LINE_SIZE: bytes for the paced
# runs, default 70000, 5000 blocks)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-3}
size=${SIZE:-2000000}
line_size=${LINE_SIZE:-70000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

blocks_per_s() { sed -n 's/.* all \([0-9]*\) blocks\/s.*/\1/p'; }

echo "Over a pty, $size bytes, blocks per second (raw loop and sender-cli in turn):"
for i in $(seq "$runs"); do
  raw=$("$build/bench/bench_raw_loop" "$size" | blocks_per_s)
  cli=$("$build/bench/bench_cli_throughput" "$size" | blocks_per_s)
  awk -v i="$i" -v r="$raw" -v c="$cli" \
    'BEGIN { printf "  run %d: raw loop %d, sender-cli %d, ratio %.3f\n", i, r, c, c / r }'
done

blocks=$(( (line_size + 13) / 14 ))
# Header, 16 bytes and one reply a block, the closing reply: 10 bit times each.
limit=$(awk -v b="$blocks" 'BEGIN { printf "%.4f", (4 + 17 * b + 1) * 10 / 115200 }')
echo "Paced at 115200 baud, $line_size bytes; the line's limit is $limit s:"
head -c "$line_size" /dev/urandom > "$work/data.bin"
for i in $(seq "$runs"); do
  "$build/tools/device/sender-device" --link "$work/dev" --baud 115200 --timeout 5 \
    --output "$work/out.bin" > "$work/device.txt" &
  device=$!
  until grep -q Waiting "$work/device.txt" 2>/dev/null; do sleep 0.05; done
  "$build/tools/cli/sender-cli" --port "$work/dev" "$work/data.bin" > /dev/null 2> "$work/cli.txt"
  kill "$device"; wait "$device" || true
  cmp -s "$work/data.bin" "$work/out.bin" || { echo "  run $i: the file arrived wrong" >&2; exit 1; }
  seconds=$(sed -n 's/^Sent [0-9]* bytes in \([0-9.]*\) s.*/\1/p' "$work/cli.txt")
  awk -v i="$i" -v s="$seconds" -v l="$limit" -v n="$line_size" \
    'BEGIN { printf "  run %d: %.3f s, %.0f bytes/s, %.2f%% over the limit\n", i, s, n / s, (s / l - 1) * 100 }'
done
