#!/usr/bin/env bash
# Does a sender win by staying at work after its write? bench_loop_send (a
# bare C loop) as it is and staying busy BUSY microseconds after each write,
# beside the pyserial script and sender-cli, by turns, each against a fresh
# sender-device on one random file: each round's rates as the device saw
# them and CPU a block (user + sys), and each one's median share of the
# script's rate.
# Usage: bench/stay_busy.sh [ROUNDS]   (5 by default; BUILD_DIR, SIZE as for
# vs_pyserial.sh; BUSY: default "30 60"; SPIN: times to ask the port for
# instead, default none)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/one_file.sh"
busy=${BUSY-30 60}
spin=${SPIN-}

names=(pyserial loop)
commands=("$python $root/bench/pyserial_send.py $work/dev $work/data.bin" "$build/bench/bench_loop_send $work/dev $work/data.bin")
for us in $busy; do
  names+=("loop+${us}us")
  commands+=("$build/bench/bench_loop_send $work/dev $work/data.bin --busy $us")
done
for us in $spin; do
  names+=("loop+spin${us}us")
  commands+=("$build/bench/bench_loop_send $work/dev $work/data.bin --spin $us")
done
names+=(sender-cli)
commands+=("$build/tools/cli/sender-cli --port $work/dev $work/data.bin")

echo "$size bytes ($blocks blocks) over a pty, each round: ${names[*]}"
for i in $(seq "$rounds"); do
  line="  round $i (load $(cut -d' ' -f1 /proc/loadavg)):"
  for k in "${!names[@]}"; do
    # shellcheck disable=SC2086  # each command is words without spaces inside
    transfer "$work" "$work/data.bin" ${commands[$k]} > "$work/result.txt"
    read -r rate cpu < "$work/result.txt"
    echo "$rate" > "$work/rate_$k.txt"
    [ "$k" -eq 0 ] && py=$rate
    awk -v r="$rate" -v p="$py" '{} END { printf "%.3f\n", r / p }' < /dev/null >> "$work/share_$k.txt"
    line="$line ${names[$k]} $rate ($(awk -v c="$cpu" -v b="$blocks" 'BEGIN { printf "%.1f", c / b * 1e6 }') us)"
  done
  echo "$line"
done
for k in "${!names[@]}"; do
  [ "$k" -eq 0 ] && continue
  echo "${names[$k]} / pyserial: median $(median < "$work/share_$k.txt")"
done
