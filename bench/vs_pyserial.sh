#!/usr/bin/env bash
# sender-cli and a short pyserial script (bench/pyserial_send.py) by turns, each
# against a fresh sender-device on a pty, on one random file: each round's rates
# as the device saw them, the ratio sender-cli / pyserial, and CPU a block;
# bench_raw_loop (its own device thread, not sender-device) beside them.
# Usage: bench/vs_pyserial.sh [ROUNDS]   (5 by default; BUILD_DIR: the build,
# default build/; SIZE: bytes, default 1 MB)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/one_file.sh"

echo "$size bytes ($blocks blocks) over a pty; sender-cli, pyserial, then the raw loop, each round:"
ratios=()
for i in $(seq "$rounds"); do
  transfer "$work" "$work/data.bin" "$build/tools/cli/sender-cli" --port "$work/dev" "$work/data.bin" > "$work/cli_result.txt"
  transfer "$work" "$work/data.bin" "$python" "$root/bench/pyserial_send.py" "$work/dev" "$work/data.bin" > "$work/py_result.txt"
  read -r cli cli_cpu < "$work/cli_result.txt"
  read -r py py_cpu < "$work/py_result.txt"
  [ -n "$cli" ] && [ -n "$py" ] || exit 1
  raw=$("$build/bench/bench_raw_loop" "$size")
  raw_rate=$(sed -n 's/.* all \([0-9]*\) blocks\/s.*/\1/p' <<< "$raw")
  raw_cpu=$(sed -n 's/.* \([0-9.]*\) us CPU a block.*/\1/p' <<< "$raw")
  ratio=$(awk -v c="$cli" -v p="$py" 'BEGIN { printf "%.3f", c / p }')
  ratios+=("$ratio")
  awk -v i="$i" -v c="$cli" -v p="$py" -v r="$ratio" -v cc="$cli_cpu" -v pc="$py_cpu" -v b="$blocks" \
    -v rr="$raw_rate" -v rc="$raw_cpu" \
    -v load="$(cut -d' ' -f1 /proc/loadavg)" \
    'BEGIN { printf "  round %d (load %s): sender-cli %d, pyserial %d bytes/s, ratio %s; CPU a block %.1f / %.1f us; raw loop %d bytes/s, %s us\n",
             i, load, c, p, r, cc / b * 1e6, pc / b * 1e6, rr * 14, rc }'
done
printf '%s\n' "${ratios[@]}" | sort -g | awk '{ r[NR] = $1 }
  END { h = int(NR / 2); if (NR % 2) m = r[h + 1]; else m = (r[h] + r[h + 1]) / 2
        printf "median ratio %.3f (goal 1.0: %s)\n", m, (m >= 1 ? "met" : "not met") }'
