#!/usr/bin/env bash
# sender-cli, the window (bench_window, offscreen) and a bare C loop
# (bench_loop_send: blocking poll, read, write) on a pty paced like a serial
# line by sender-device, at each baud rate by turns: each run's time against
# the line's limit, as the sender reports it and as the device saw it, and the
# device's time less what its own late answers cost (which it reports at its
# end); then the medians. The bare loop is the floor that the pty and this
# machine's wake-ups leave to any sender.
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

# One paced transfer by SENDER (cli, window or loop) at BAUD; its excesses go
# to DIR/excess_SENDER.txt (as the sender says) and DIR/less_SENDER.txt (as
# the device saw it, less its own late answers).
paced_run() {
  local sender=$1 baud=$2 i=$3 dir=$work/$2 status=0 took=
  local bytes; bytes=$(stat -c %s "$dir/data.bin")
  local load; load=$(cut -d' ' -f1 /proc/loadavg)
  device_up "$dir" --baud "$baud"
  case $sender in
    cli) cli_send "$dir" "$dir/data.bin" || status=$? ;;
    # Its figures come on standard output, which sender_run drops.
    window) sender_run "$dir" sh -c 'QT_QPA_PLATFORM=offscreen exec "$0" "$@" >&2' "$build/bench/bench_window" \
      --file "$dir/data.bin" --port "$dir/dev" || status=$? ;;
    loop) sender_run "$dir" "$build/bench/bench_loop_send" "$dir/dev" "$dir/data.bin" || status=$? ;;
  esac
  device_check "$dir" "$dir/data.bin" "$status" > /dev/null
  # From the start, opening the port included, to "Completed!".
  case $sender in
    cli) took=$(sed -n 's/^Sent [0-9]* bytes in \([0-9.]*\) s.*/\1/p' "$dir/cli.txt") ;;
    window) took=$(sed -n 's/^window to .* bytes in \([0-9.]*\) s.*/\1/p' "$dir/cli.txt") ;;
  esac
  # From the header's first byte to the last answer.
  local saw own
  saw=$(sed -n 's/^Complete: .*, \([0-9.]*\) s, [0-9]* bytes\/s$/\1/p' "$dir/device.txt")
  own=$(sed -n 's/.* answers went out \([0-9.]*\) ms late in all.*/\1/p' "$dir/device.txt")
  awk -v i="$i" -v who="$sender" -v baud="$baud" -v s="$took" -v d="$saw" -v own="$own" -v n="$bytes" -v load="$load" \
      -v ex="$dir/excess_$sender.txt" -v less="$dir/less_$sender.txt" 'BEGIN {
    b = n / 14; limit = (4 + 17 * b + 1) * 10 / baud
    line = sprintf("  round %d, %d baud, %s (load %s):", i, baud, who, load)
    if (s != "") { line = line sprintf(" says %.3f s, %.2f%% over;", s, (s / limit - 1) * 100); printf "%.3f\n", (s / limit - 1) * 100 >> ex }
    e = ((d - own / 1000) / limit - 1) * 100
    printf "%s device saw %.3f s, %.2f%% over, its own late answers %.1f ms: %.2f%% less them\n", line, d, (d / limit - 1) * 100, own, e
    printf "%.3f\n", e >> less }'
}

senders="cli loop"
[ -x "$build/bench/bench_window" ] && senders="cli window loop"
for i in $(seq "$rounds"); do
  for baud in $bauds; do
    for sender in $senders; do
      paced_run "$sender" "$baud" "$i"
    done
  done
done
for baud in $bauds; do
  for sender in $senders; do
    less=$(median < "$work/$baud/less_$sender.txt")
    says=
    [ -s "$work/$baud/excess_$sender.txt" ] && says=$(median < "$work/$baud/excess_$sender.txt")
    awk -v baud="$baud" -v who="$sender" -v m="$less" -v says="$says" 'BEGIN {
      printf "%d baud, %s: median %.2f%% over the limit less the device'"'"'s own lateness (goal 1%%: %s)", baud, who, m, (m <= 1 ? "met" : "not met")
      if (says != "") printf "; %.2f%% as it says itself (%s)", says, (says <= 1 ? "met" : "not met")
      printf "\n" }'
  done
done
