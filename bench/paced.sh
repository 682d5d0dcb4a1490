#!/usr/bin/env bash
# sender-cli on a pty paced like a serial line by sender-device, at each baud
# rate by turns: the time it reports against the line's limit, and the median
# excess of each rate.
# Usage: bench/paced.sh [ROUNDS]   (5 by default; BUILD_DIR: the build, default
# build/; BAUDS: default "115200 921600"; SECONDS_A_RUN: about how long a run
# takes at the limit, default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
rounds=${1:-5}
bauds=${BAUDS:-115200 921600}
seconds=${SECONDS_A_RUN:-3}
work=$(mktemp -d)
trap 'kill $(cat "$work"/*/device.pid 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
source "$root/bench/transfer.sh"

# A block is 16 bytes out and a 1-byte reply back, 10 bit times a byte; the
# limit adds the 4-byte header and the closing reply.
for baud in $bauds; do
  mkdir "$work/$baud"
  blocks=$(( baud * seconds / 170 ))
  head -c $(( blocks * 14 )) /dev/urandom > "$work/$baud/data.bin"
  awk -v b="$blocks" -v baud="$baud" 'BEGIN {
    printf "%d baud: %d bytes (%d blocks), limit %.4f s (%.0f bytes/s); the pacer lets a turn-round of one byte time, %.1f us, cost nothing\n",
           baud, b * 14, b, (4 + 17 * b + 1) * 10 / baud, 14 * baud / 170, 10 / baud * 1e6 }'
done

for i in $(seq "$rounds"); do
  for baud in $bauds; do
    dir=$work/$baud
    bytes=$(stat -c %s "$dir/data.bin")
    load=$(cut -d' ' -f1 /proc/loadavg)
    device_up "$dir" --baud "$baud"
    status=0; cli_send "$dir" "$dir/data.bin" || status=$?
    device_check "$dir" "$dir/data.bin" "$status" > /dev/null
    # From sender-cli's start, opening the port included, to "Completed!".
    took=$(sed -n 's/^Sent [0-9]* bytes in \([0-9.]*\) s.*/\1/p' "$dir/cli.txt")
    awk -v i="$i" -v baud="$baud" -v s="$took" -v n="$bytes" -v load="$load" 'BEGIN {
      b = n / 14; limit = (4 + 17 * b + 1) * 10 / baud; excess = (s / limit - 1) * 100
      printf "  round %d, %d baud (load %s): %.3f s, %.0f bytes/s, %.2f%% over the limit\n", i, baud, load, s, n / s, excess
      printf "%.3f\n", excess > "/dev/stderr" }' 2>> "$dir/excess.txt"
  done
done
for baud in $bauds; do
  m=$(median < "$work/$baud/excess.txt")
  awk -v baud="$baud" -v m="$m" 'BEGIN { printf "%d baud: median %.2f%% over the limit (goal 1%%: %s)\n", baud, m, (m <= 1 ? "met" : "not met") }'
done
