#!/usr/bin/env bash
# The senders behind a modelled USB serial adapter (sender-device --adapter
# MODEL --baud B): sender-cli, the window (bench_window, offscreen), the
# pyserial script (bench/pyserial_send.py) and the bare C loop
# (bench_loop_send, the floor that the model and the pty leave to any
# sender), by turns, at each model and rate. Each run: the rate as the device
# saw it, its share of the line's limit, and CPU a block while the blocks
# flow (bench/cpu_a_block.py, start-up apart); then per model and rate the
# medians and each sender's share of the floor's rate in the same round.
# Usage: bench/adapters.sh [ROUNDS]   (3 by default; BUILD_DIR: the build,
# default build/; ADAPTERS: default "ftdi:16 ftdi:1 frame:1 frame:0.125
# tick:4.096"; BAUDS: default "115200 921600"; SECONDS_A_RUN: about how long
# a run takes, default 3; SENDERS: default "cli window py loop"; CLI_B:
# another sender-cli to run beside, as cli_b; CLI_OTHERS: more of them, as
# "NAME=PATH NAME=PATH", each run as NAME; WINDOW_OTHERS: the same for other
# builds' bench_window)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
rounds=${1:-3}
adapters=${ADAPTERS:-ftdi:16 ftdi:1 frame:1 frame:0.125 tick:4.096}
bauds=${BAUDS:-115200 921600}
seconds=${SECONDS_A_RUN:-3}
"$root/scripts/setup" python3-serial
python=/usr/bin/python3  # the system's, which python3-serial is installed for
work=$(mktemp -d)
trap 'kill $(cat "$work"/*/device.pid 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
source "$root/bench/transfer.sh"

# A block is 16 bytes out and one back, 10 bit times a byte; behind the
# adapter it takes whole periods of it (the sender's turn-round taken as
# 0.1 ms), which sizes each file to about SECONDS_A_RUN.
for model in $adapters; do
  for baud in $bauds; do
    dir=$work/${model/:/_}_$baud
    mkdir "$dir"
    blocks=$(awk -v m="$model" -v baud="$baud" -v s="$seconds" 'BEGIN {
      split(m, p, ":"); period = p[2] / 1000; trip = 170 / baud + 0.0001
      t = (int(trip / period) + (trip % period > 0)) * period
      n = int(s / t); print (n < 100 ? 100 : n) }')
    head -c $(( blocks * 14 )) /dev/urandom > "$dir/data.bin"
    awk -v m="$model" -v b="$blocks" -v baud="$baud" 'BEGIN {
      printf "%s at %d baud: %d bytes (%d blocks); the line alone carries %.0f bytes/s\n", m, baud, b * 14, b, 14 * baud / 170 }'
  done
done

senders=${SENDERS:-cli window py loop}
[ -x "$build/bench/bench_window" ] || senders=${senders/window /}
declare -A others=()
[ -n "${CLI_B:-}" ] && others[cli_b]=$CLI_B
for other in ${CLI_OTHERS:-}; do others[${other%%=*}]=${other#*=}; done
declare -A windows=()
for other in ${WINDOW_OTHERS:-}; do others[${other%%=*}]=${other#*=}; windows[${other%%=*}]=1; done
for name in "${!others[@]}"; do senders="$senders $name"; done

# One transfer by SENDER behind MODEL at BAUD; appends "rate cpu_us_a_block
# load" to DIR/SENDER.txt.
run() {
  local sender=$1 model=$2 baud=$3 i=$4 dir=$work/${2/:/_}_$3 status=0
  local load; load=$(cut -d' ' -f1 /proc/loadavg)
  # A time-out long enough for the window to come up on a loaded machine.
  device_up "$dir" --baud "$baud" --adapter "$model" --timeout 30
  local measure=("$python" "$root/bench/cpu_a_block.py" "$dir/out.bin")
  case $sender in
    cli) "${measure[@]}" "$build/tools/cli/sender-cli" --port "$dir/dev" "$dir/data.bin" 2> "$dir/cli.txt" > "$dir/cpu.txt" || status=$? ;;
    window) QT_QPA_PLATFORM=offscreen "${measure[@]}" "$build/bench/bench_window" --file "$dir/data.bin" --port "$dir/dev" \
      2> "$dir/cli.txt" > "$dir/cpu.txt" || status=$? ;;
    py) "${measure[@]}" "$python" "$root/bench/pyserial_send.py" "$dir/dev" "$dir/data.bin" 2> "$dir/cli.txt" > "$dir/cpu.txt" || status=$? ;;
    loop) "${measure[@]}" "$build/bench/bench_loop_send" "$dir/dev" "$dir/data.bin" 2> "$dir/cli.txt" > "$dir/cpu.txt" || status=$? ;;
    *) if [ -n "${windows[$sender]:-}" ]; then
         QT_QPA_PLATFORM=offscreen "${measure[@]}" "${others[$sender]}" --file "$dir/data.bin" --port "$dir/dev" \
           2> "$dir/cli.txt" > "$dir/cpu.txt" || status=$?
       else
         "${measure[@]}" "${others[$sender]}" --port "$dir/dev" "$dir/data.bin" 2> "$dir/cli.txt" > "$dir/cpu.txt" || status=$?
       fi ;;
  esac
  local code cpu between
  read -r code cpu between _ < "$dir/cpu.txt"
  [ "$status" -eq 0 ] && status=$code
  echo "0 0 0" > "$dir/time.txt"  # device_check's sender figures: ours are above
  # The device has told its summary before its last answer: stop it now
  # rather than after its time-out (it runs under /usr/bin/time, whose child it is).
  [ "$status" -eq 0 ] && pkill -TERM -P "$(cat "$dir/device.pid")"
  device_check "$dir" "$dir/data.bin" "$status" > /dev/null
  # The device's rate, and the same less the time its own late answers cost
  # (which it reports at its end), as bench/paced.sh does.
  local bytes took own
  read -r bytes took < <(sed -n 's/^Complete: \([0-9]*\) bytes, .*, \([0-9.]*\) s, [0-9]* bytes\/s$/\1 \2/p' "$dir/device.txt")
  own=$(sed -n 's/.* answers went out \([0-9.]*\) ms late in all.*/\1/p' "$dir/device.txt")
  awk -v b="$bytes" -v s="$took" -v own="$own" -v c="$cpu" -v n="$between" -v load="$load" 'BEGIN {
    printf "%d %.1f %s %d\n", b / s, (n > 0 ? c / n * 1e6 : -1), load, b / (s - own / 1000) }' >> "$dir/res_$sender.txt"
  awk -v i="$i" -v who="$sender" -v m="$model" -v baud="$baud" -v b="$bytes" -v s="$took" -v own="$own" -v c="$cpu" -v n="$between" \
      -v load="$load" 'BEGIN { line = 14 * baud / 170
    printf "  round %d, %s at %d baud, %s (load %s): %d bytes/s, %.1f%% of the line; less the device'"'"'s own lateness (%.1f ms) %.1f%%; %.1f us CPU a block\n",
           i, m, baud, who, load, b / s, b / s / line * 100, own, b / (s - own / 1000) / line * 100, (n > 0 ? c / n * 1e6 : -1) }'
}

for i in $(seq "$rounds"); do
  for model in $adapters; do
    for baud in $bauds; do
      for sender in $senders; do
        run "$sender" "$model" "$baud" "$i"
      done
    done
  done
done

# Per model and rate: each sender's median rate, share of the line, share of
# the floor (the loop's rate in the same round, median over the rounds), CPU
# a block (median) and the loads.
echo "model baud sender: median bytes/s, % of the line (less the device's lateness), share of the floor by rounds (median), CPU a block (median), load"
for model in $adapters; do
  for baud in $bauds; do
    dir=$work/${model/:/_}_$baud
    for sender in $senders; do
      paste -d' ' "$dir/res_$sender.txt" "$dir/res_loop.txt" | awk -v m="$model" -v baud="$baud" -v who="$sender" '
        { rate[NR] = $1; cpu[NR] = $2; load[NR] = $3; less[NR] = $4; share[NR] = $1 / $5 }
        function median(a, n,   i, j, t, b) {
          for (i = 1; i <= n; i++) b[i] = a[i]
          for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
          return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2 }
        END {
          shares = ""; loads = ""
          for (i = 1; i <= NR; i++) { shares = shares sprintf("%s%.3f", i > 1 ? ", " : "", share[i]); loads = loads (i > 1 ? ", " : "") load[i] }
          r = median(rate, NR)
          printf "%s %d %s: %d bytes/s, %.1f%% (%.1f%%), %s (%.3f), %.1f us, load %s\n", m, baud, who, r, r / (14 * baud / 170) * 100,
                 median(less, NR) / (14 * baud / 170) * 100, shares, median(share, NR), median(cpu, NR), loads }'
    done
  done
done
