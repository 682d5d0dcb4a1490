#!/usr/bin/env bash
# sender-cli and the window (bench_window, offscreen) on a pty paced like a
# serial line by sender-device, at each baud rate by turns: the time each
# reports against the line's limit, and the median excess of each.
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

# One paced transfer by SENDER (cli or window) at BAUD; its excess goes to
# DIR/excess_SENDER.txt.
paced_run() {
  local sender=$1 baud=$2 i=$3 dir=$work/$2 status=0 took
  local bytes; bytes=$(stat -c %s "$dir/data.bin")
  local load; load=$(cut -d' ' -f1 /proc/loadavg)
  device_up "$dir" --baud "$baud"
  if [ "$sender" = cli ]; then
    cli_send "$dir" "$dir/data.bin" || status=$?
  else
    # Its figures come on standard output, which sender_run drops.
    sender_run "$dir" sh -c 'QT_QPA_PLATFORM=offscreen exec "$0" "$@" >&2' "$build/bench/bench_window" \
      --file "$dir/data.bin" --port "$dir/dev" || status=$?
  fi
  device_check "$dir" "$dir/data.bin" "$status" > /dev/null
  # From the start, opening the port included, to "Completed!".
  if [ "$sender" = cli ]; then
    took=$(sed -n 's/^Sent [0-9]* bytes in \([0-9.]*\) s.*/\1/p' "$dir/cli.txt")
  else
    took=$(sed -n 's/^window to .* bytes in \([0-9.]*\) s.*/\1/p' "$dir/cli.txt")
  fi
  awk -v i="$i" -v who="$sender" -v baud="$baud" -v s="$took" -v n="$bytes" -v load="$load" 'BEGIN {
    b = n / 14; limit = (4 + 17 * b + 1) * 10 / baud; excess = (s / limit - 1) * 100
    printf "  round %d, %d baud, %s (load %s): %.3f s, %.0f bytes/s, %.2f%% over the limit\n", i, baud, who, load, s, n / s, excess
    printf "%.3f\n", excess > "/dev/stderr" }' 2>> "$dir/excess_$sender.txt"
}

senders="cli"
[ -x "$build/bench/bench_window" ] && senders="cli window"
for i in $(seq "$rounds"); do
  for baud in $bauds; do
    for sender in $senders; do
      paced_run "$sender" "$baud" "$i"
    done
  done
done
for baud in $bauds; do
  for sender in $senders; do
    m=$(median < "$work/$baud/excess_$sender.txt")
    awk -v baud="$baud" -v who="$sender" -v m="$m" 'BEGIN { printf "%d baud, %s: median %.2f%% over the limit (goal 1%%: %s)\n", baud, who, m, (m <= 1 ? "met" : "not met") }'
  done
done
