#!/usr/bin/env bash
# The drivers test bed's case for sender-cli --reset, run inside the guest on
# the 8250's real modem lines: each of dtr, rts and both pulses the lines it
# names, and only those, for about --reset-ms, before a transfer that then
# completes. The lines are read back with TIOCMGET while the pulse lasts
# (tests/drivers/modem_lines.c).
#
# With the variables scripts/test-drivers sets (SENDER_CLI, SENDER_UART,
# SENDER_BUILD, SENDER_TMP, SENDER_HOST); the helper is built beside the
# other test programs.
set -euo pipefail
watcher=$SENDER_BUILD/tests/drivers/modem_lines
[ -x "$watcher" ] || { echo "reset: no $watcher" >&2; exit 1; }
dir=$SENDER_TMP
head -c 3000 /dev/urandom > "$dir/firmware.bin"
answer=$("$SENDER_HOST" device uart --many --timeout 60)
[ "$answer" = ok ] || { echo "reset: sender-device: $answer" >&2; exit 1; }
hold=150
failures=0

for line in dtr rts both; do
  "$watcher" "$SENDER_UART" 4000 > "$dir/lines" &
  watcher_pid=$!
  until grep -q ready "$dir/lines"; do sleep 0.05; done
  status=0
  "$SENDER_CLI" --port "$SENDER_UART" --reset "$line" --reset-ms "$hold" --reset-wait 100 --timeout 30 --quiet \
    "$dir/firmware.bin" 2> "$dir/cli.err" || status=$?
  wait "$watcher_pid"
  # Each line's pulses, as "start end" in ms, one a line. Every open of a
  # tty raises both lines (the kernel does, before the program can lower
  # them), so the opening shows as a short pulse of both; the reset is the
  # last pulse, and comes after it.
  pulses() {
    awk -v col="$1" 'NR > 1 { if ($col == 1 && !on) { on = 1; from = $1 } else if ($col == 0 && on) { on = 0; printf "%d %d\n", from, $1 } }' "$dir/lines"
  }
  case $line in
    dtr) named=(2) others=(3) ;;
    rts) named=(3) others=(2) ;;
    both) named=(2 3) others=() ;;
  esac
  ok=1
  ends=()
  for col in "${named[@]}"; do
    last=$(pulses "$col" | tail -1)
    [ -n "$last" ] || { ok=0; continue; }
    read -r from to <<< "$last"
    # As long as asked, give or take the guest's scheduling; longer when it
    # merged with the opening's pulse (lowered and raised again within a look).
    ms=$((to - from))
    { [ "$ms" -ge $((hold - 10)) ] && [ "$ms" -le $((hold + 400)) ]; } || ok=0
    ends+=("$to")
  done
  if [ ${#ends[@]} = 2 ]; then  # both lines let go together
    apart=$((ends[0] - ends[1]))
    [ "${apart#-}" -le 5 ] || ok=0
  fi
  # A line not named is moved by the opening alone: it is down before the reset.
  reset_from=$((${ends[0]:-0} - hold))
  for col in "${others[@]}"; do
    while read -r from to; do  # (no /dev/fd in the guest's chroot for < <(...))
      [ -z "$from" ] || [ "$to" -le $((reset_from + 5)) ] || ok=0
    done <<< "$(pulses "$col")"
  done
  dtr=$(pulses 2 | awk '{printf "%d ", $2 - $1}')
  rts=$(pulses 3 | awk '{printf "%d ", $2 - $1}')
  [ "$status" = 0 ] || ok=0
  if [ $ok = 1 ]; then
    echo "reset: --reset $line: DTR pulses ${dtr:-none}ms, RTS pulses ${rts:-none}ms, transfer completed"
  else
    echo "reset: FAILED --reset $line: DTR pulses [${dtr}] RTS pulses [${rts}] (ms), sender-cli status $status" >&2
    cat "$dir/lines" "$dir/cli.err" >&2
    failures=$((failures + 1))
  fi
done
"$SENDER_HOST" stop uart > /dev/null
[ $failures = 0 ]
