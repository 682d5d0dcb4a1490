#!/usr/bin/env bash
# sender-cli against the example firmware on the emulated ATmega328P: each
# file must reach the firmware whole, as the size and CRC-32 it reports show,
# and without a fault on the way: the bridge must lose or change no byte.
# Then a transfer cut off and one with a bad block: the firmware's pause.
# Usage: tests/avr/board_tests.sh BOARD FIRMWARE_DIR SENDER_CLI
# FIRMWARE_DIR holds avr-example-BAUD.elf for 115200, 57600 and 9600.
set -uo pipefail
board=$1 firmware=$2 cli=$3
source "$(dirname "$0")/../../firmware/avr-example/board_up.sh"
work=$(mktemp -d)
trap 'board_down; rm -rf "$work"' EXIT
failed=false

fail() {
  echo "FAIL: $*"
  failed=true
}

start_board() {  # baud
  board_up "$board" "$firmware/avr-example-$1.elf" "$work/board.out" || exit 1
}

# The line the firmware reports for file.
expected() {
  python3 -c 'import sys, zlib; d = open(sys.argv[1], "rb").read(); print("board: done %d %08x faults 0" % (len(d), zlib.crc32(d)))' "$1"
}

# Waits until the board has reported n lines "done"; prints the last.
wait_done() {
  local n=$1
  for _ in $(seq 100); do
    [ "$(grep -c '^board: done' "$work/board.out")" -ge "$n" ] && break
    sleep 0.1
  done
  grep '^board: done' "$work/board.out" | tail -n 1
}

done_count() {
  grep -c '^board: done' "$work/board.out"
}

# Sends file at baud; the firmware's report must match it.
check_send() {
  local file=$1 baud=$2 what=$3 before got want
  before=$(done_count)
  if ! timeout 300 "$cli" --port "$pty" --baud "$baud" --timeout 10 "$file" > "$work/cli.out" 2> "$work/cli.err"; then
    fail "$what: sender-cli failed: $(tail -n 3 "$work/cli.err")"
    return
  fi
  got=$(wait_done $((before + 1)))
  want=$(expected "$file")
  if [ "$(done_count)" -ne $((before + 1)) ] || [ "$got" != "$want" ]; then
    fail "$what: the firmware reported '${got:-nothing}', not '$want'"
  else
    echo "ok: $what: $want"
  fi
}

make_file() {  # name size: random bytes
  head -c "$2" /dev/urandom > "$work/$1"
  echo "$work/$1"
}

start_board 115200
for size in 0 1 14 15 1000 65536; do
  check_send "$(make_file "f$size" "$size")" 115200 "$size bytes at 115200"
done

# A sender stopped midway: the firmware finds its step again on the pause,
# and takes the next file whole. Stopped by SIGTERM, as a user stops it: one
# killed outright leaves the terminal exclusive (TIOCEXCL), and nothing can
# open it again while the board runs.
big=$(make_file interrupted 65536)
before=$(done_count)
"$cli" --port "$pty" --baud 115200 "$big" > /dev/null 2>&1 &
cli_pid=$!
sleep 2
if ! kill -0 "$cli_pid" 2>/dev/null; then
  fail "interrupted: the transfer had ended before it could be interrupted"
fi
kill -TERM "$cli_pid" 2>/dev/null
wait "$cli_pid" 2>/dev/null
sleep 0.2
[ "$(done_count)" -eq "$before" ] || fail "interrupted: the firmware reported a file that was cut off"
check_send "$(make_file after 1000)" 115200 "1000 bytes after an interrupted transfer"

# A bad block on the line: "R" once the line is quiet, then the repeat taken;
# the firmware counts the one fault.
before=$(done_count)
if python3 "$(dirname "$0")/bad_block.py" "$pty" "$work/bad_block.bin"; then
  got=$(wait_done $((before + 1)))
  want=$(expected "$work/bad_block.bin" | sed 's/ faults 0$/ faults 1/')
  if [ "$got" != "$want" ]; then
    fail "a bad block: the firmware reported '${got:-nothing}', not '$want'"
  else
    echo "ok: a bad block asked again after the pause: $want"
  fi
else
  fail "a bad block: see above"
fi

for baud in 57600 9600; do
  start_board "$baud"
  check_send "$(make_file "k$baud" 4096)" "$baud" "4 KiB at $baud"
done
board_down

if $failed; then
  echo "board tests: FAILED (see above)"
  exit 1
fi
echo "board tests: all passed"
