#!/usr/bin/env bash
# sender-cli against the example firmware on the emulated ATmega328P
# (scripts/test-avr builds both into build/avr/): the time it reports at
# 115200 baud against the line's limit, run by run, beside the bare exchange
# of bench/avr_raw.py; and the firmware's flash and RAM from avr-size.
# Usage: bench/avr_board.sh [RUNS]   (5 by default; BUILD_DIR: the build,
# default build/; SIZE: the file, default 28000 bytes, 2000 blocks)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-5}
size=${SIZE:-28000}
board=$build/avr/board
elf=$build/avr/avr-example-115200.elf
for f in "$board" "$elf" "$build/tools/cli/sender-cli"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "no $f: run scripts/test-avr first" >&2; exit 1; }
done
work=$(mktemp -d)
source "$root/firmware/avr-example/board_up.sh"
trap 'board_down; rm -rf "$work"' EXIT

echo "Firmware (avr-size; flash = text + data, RAM = data + bss, before the stack):"
avr-size "$elf"
echo "The receiver alone: its flash (avr-gcc -Os, avr-size of block_rx.o), and its state's RAM (the symbol rx):"
avr-gcc -mmcu=atmega328p -Os -std=c99 -Wall -Wextra -Werror -c "$root/firmware/receiver/block_rx.c" -o "$work/block_rx.o"
avr-size "$work/block_rx.o"
echo "rx: $(( 16#$(avr-nm -S "$elf" | awk '$4 == "rx" { print $2 }') )) bytes"

board_up "$board" "$elf" "$work/board.out"

# simavr's UART counts a parity bit even when there is none: 11 bits a byte.
# The rate it runs at is the firmware's: 16 MHz / (8 * (16 + 1)) with U2X.
head -c "$size" /dev/urandom > "$work/data.bin"
awk -v n="$size" 'BEGIN {
  b = int((n + 13) / 14)
  for (i = 0; i < 2; ++i) {
    baud = i ? 16e6 / 136 : 115200
    printf "%.0f baud: limit %.3f s for %d bytes (%d blocks), %.0f bytes/s; 17 bytes of 11 bits a block\n",
           baud, (4 + 17 * b + 1) * 11 / baud, n, b, 14 * baud / 187
  }
}'
# The bare exchange first, with no sender in it: what the bridge allows.
python3 "$root/bench/avr_raw.py" "$pty" $(( (size + 13) / 14 ))

# The board's CPU time so far, in clock ticks.
board_ticks() {
  awk '{ print $14 + $15 }' "/proc/$board_pid/stat"
}
hz=$(getconf CLK_TCK)
for i in $(seq "$runs"); do
  before=$(board_ticks)
  "$build/tools/cli/sender-cli" --port "$pty" --baud 115200 --timeout 10 "$work/data.bin" > /dev/null 2> "$work/cli.err"
  ticks=$(( $(board_ticks) - before ))
  took=$(sed -n 's/^Sent [0-9]* bytes in \([0-9.]*\) s.*/\1/p' "$work/cli.err")
  load=$(cut -d' ' -f1 /proc/loadavg)
  awk -v i="$i" -v s="$took" -v n="$size" -v t="$ticks" -v hz="$hz" -v load="$load" 'BEGIN {
    b = int((n + 13) / 14); limit = (4 + 17 * b + 1) * 11 / (16e6 / 136)
    printf "run %d: %.3f s, %.0f bytes/s, %.0f blocks/s, %.2f ms a block, %.0f%% of the limit at 117647; board CPU %.0f%% of a core; load %s\n",
           i, s, n / s, b / s, s / b * 1000, limit / s * 100, t / hz / s * 100, load }'
done

# The slower rates once each, on 4 KiB: there the line should be the bound,
# which shows that the board keeps real time.
head -c 4096 /dev/urandom > "$work/4k.bin"
for baud in 57600 9600; do
  board_up "$board" "$build/avr/avr-example-$baud.elf" "$work/board.out"
  "$build/tools/cli/sender-cli" --port "$pty" --baud "$baud" --timeout 10 "$work/4k.bin" > /dev/null 2> "$work/cli.err"
  took=$(sed -n 's/^Sent [0-9]* bytes in \([0-9.]*\) s.*/\1/p' "$work/cli.err")
  awk -v baud="$baud" -v s="$took" 'BEGIN {
    ubrr = int((16e6 + 4 * baud) / (8 * baud)) - 1; rate = 16e6 / (8 * (ubrr + 1)); limit = (4 + 17 * 293 + 1) * 11 / rate
    printf "%d baud (%.0f on the board): 4096 bytes in %.3f s, limit %.3f s, %.0f%% of it\n", baud, rate, s, limit, limit / s * 100 }'
done
