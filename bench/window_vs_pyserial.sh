#!/usr/bin/env bash
# The window and the pyserial script (bench/pyserial_send.py) by turns, each
# against a fresh sender-device on a pty, on one random file: the window
# offscreen and, where Xvfb is installed, on a real X display. Each round's
# rates as the device saw them, the window's shares of the script's rate, and
# CPU a block (the window: its own thread; the script: the whole process).
# Usage: bench/window_vs_pyserial.sh [ROUNDS]   (5 by default; BUILD_DIR: the
# build, default build/; SIZE: bytes, default 1 MB)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/one_file.sh"

displays=(offscreen)
if command -v Xvfb > /dev/null; then
  Xvfb :77 -screen 0 1024x768x24 -nolisten tcp 2> /dev/null & extra_pids=$!
  sleep 1
  displays+=(xvfb)
else
  echo "Xvfb is not installed: the window runs offscreen only (apt-get install xvfb)"
fi

# One transfer; prints the device's bytes/s and the CPU a block in us.
run() {
  transfer "$work" "$work/data.bin" "$@" > "$work/result.txt"
  read -r rate sender_cpu < "$work/result.txt"
  local cpu=$sender_cpu
  # The window's own thread, as it reports it, rather than the process's.
  local own; own=$(sed -n 's/.* \([0-9.]*\) us CPU a block.*/\1/p' "$work/cli.txt" 2>/dev/null)
  [ -n "$own" ] && cpu=$(awk -v u="$own" -v b="$blocks" 'BEGIN { print u * b / 1e6 }')
  awk -v r="$rate" -v c="$cpu" -v b="$blocks" 'BEGIN { printf "%d %.1f\n", r, c / b * 1e6 }'
}

window() {
  if [ "$1" = xvfb ]; then
    DISPLAY=:77 QT_QPA_PLATFORM=xcb "$build/bench/bench_window" --file "$work/data.bin" --port "$work/dev" >&2
  else
    QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" --file "$work/data.bin" --port "$work/dev" >&2
  fi
}
export -f window; export build size work

echo "$size bytes ($blocks blocks) over a pty; pyserial, then the window (${displays[*]}), each round:"
for d in "${displays[@]}"; do : > "$work/ratios_$d.txt"; done
for i in $(seq "$rounds"); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  read -r py py_cpu < <(run "$python" "$root/bench/pyserial_send.py" "$work/dev" "$work/data.bin")
  line="  round $i (load $load): pyserial $py bytes/s, $py_cpu us a block"
  for d in "${displays[@]}"; do
    run bash -c "window $d" > "$work/w.txt"
    read -r w w_cpu < "$work/w.txt"
    ratio=$(awk -v w="$w" -v p="$py" 'BEGIN { printf "%.3f", w / p }')
    echo "$ratio" >> "$work/ratios_$d.txt"
    line="$line; window $d $w bytes/s, $w_cpu us a block, ratio $ratio"
  done
  echo "$line"
done
for d in "${displays[@]}"; do
  m=$(median < "$work/ratios_$d.txt")
  awk -v d="$d" -v m="$m" 'BEGIN { printf "window %s / pyserial: median %.3f (goal 0.9: %s)\n", d, m, (m >= 0.9 ? "met" : "not met") }'
done
