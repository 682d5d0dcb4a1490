# Sourced by the scripts that run the emulated board (bash).
# board_up BOARD ELF LOG: starts BOARD with ELF, its output going to LOG
# (and LOG.err); once the firmware is ready, sets board_pid and pty.
# Fails, with the board's output on stderr, when it does not start.
# board_down: stops it.
board_up() {
  local board=$1 elf=$2 log=$3
  board_down
  "$board" "$elf" > "$log" 2> "$log.err" &
  board_pid=$!
  pty=""
  for _ in $(seq 100); do
    if grep -q '^board: ready$' "$log"; then
      pty=$(sed -n 's/^pty //p' "$log")
      return 0
    fi
    kill -0 "$board_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the emulated board did not start:" >&2
  cat "$log" "$log.err" >&2
  board_down
  return 1
}

board_down() {
  [ -n "${board_pid:-}" ] || return 0
  kill "$board_pid" 2>/dev/null
  wait "$board_pid" 2>/dev/null || true
  board_pid=""
}
