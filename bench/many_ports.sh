#!/usr/bin/env bash
# N sender-cli processes to N sender-device links at the same time, by turns
# with one alone: each round's rates, the total of the N, CPU a block and the
# load, then the median of total / one alone.
# Usage: bench/many_ports.sh [N] [ROUNDS]   (4 and 5 by default; BUILD_DIR: the
# build, default build/; SIZE: bytes a file, default 1 MB)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
n=${1:-4}
rounds=${2:-5}
size=${SIZE:-1000000}
work=$(mktemp -d)
trap 'kill $(cat "$work"/*/device.pid 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
source "$root/bench/transfer.sh"
blocks=$(( (size + 13) / 14 ))
for k in $(seq "$n"); do
  mkdir "$work/$k"
  head -c "$size" /dev/urandom > "$work/$k/data.bin"
done
now() { date +%s.%N; }

# Runs transfers 1..COUNT at once; prints the wall seconds from the first
# sender's start to the last one's end, then "rate cpu device-cpu" for each.
together() {
  local count=$1 k pids=() start end
  for k in $(seq "$count"); do device_up "$work/$k"; done
  start=$(now)
  for k in $(seq "$count"); do
    cli_send "$work/$k" "$work/$k/data.bin" &
    pids+=($!)
  done
  local statuses=()
  for k in $(seq "$count"); do
    if wait "${pids[k - 1]}"; then statuses+=(0); else statuses+=($?); fi
  done
  end=$(now)
  echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
  for k in $(seq "$count"); do device_check "$work/$k" "$work/$k/data.bin" "${statuses[k - 1]}"; done
}

echo "$size bytes ($blocks blocks) a file over ptys; one alone, then $n at once, each round."
echo "Rates are bytes/s as each device saw them; the total is $n x $size bytes over"
echo "the wall time from the first sender's start to the last one's end; CPU is"
echo "sender-cli's user+sys over its blocks (device's in brackets)."
ratios=()
for i in $(seq "$rounds"); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  mapfile -t one < <(together 1)
  [ "${#one[@]}" -eq 2 ] || exit 1
  load_n=$(cut -d' ' -f1 /proc/loadavg)
  mapfile -t many < <(together "$n")
  [ "${#many[@]}" -eq $(( n + 1 )) ] || exit 1
  printf '%s\n' "${one[@]}" "${many[@]}" | awk -v i="$i" -v n="$n" -v size="$size" -v b="$blocks" \
      -v load="$load" -v load_n="$load_n" '
    NR == 1 { wall1 = $1; next }
    NR == 2 { rate1 = $1; cpu1 = $2; od = $3; next }
    NR == 3 { walln = $1; next }
    { rates = rates sprintf("%s%d", (NR > 4 ? ", " : ""), $1); sum += $1; cpus = cpus sprintf("%s%.1f", (NR > 4 ? ", " : ""), $2 / b * 1e6)
      dev = dev sprintf("%s%.1f", (NR > 4 ? ", " : ""), $3 / b * 1e6) }
    END {
      one = size / wall1; total = n * size / walln
      printf "  round %d: one alone (load %s) %d bytes/s, %.0f over its wall; CPU %.1f [%.1f] us a block\n", i, load, rate1, one, cpu1 / b * 1e6, od / b * 1e6
      printf "           %d at once (load %s) %s bytes/s, sum %d; total %.0f over the wall; CPU %s [%s] us a block\n", n, load_n, rates, sum, total, cpus, dev
      printf "           total / one alone %.3f\n", total / one
      printf "ratio %.4f\n", total / one > "/dev/stderr"
    }' 2> "$work/ratio.txt"
  ratios+=("$(sed -n 's/^ratio //p' "$work/ratio.txt")")
done
echo "median total / one alone: $(printf '%s\n' "${ratios[@]}" | median) (load now $(cut -d' ' -f1 /proc/loadavg))"
