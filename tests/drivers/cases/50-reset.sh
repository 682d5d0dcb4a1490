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
  # Each line's pulses: how long it stayed active, in ms, one a line.
  pulses() {
    awk -v col="$1" 'NR > 1 { if ($col == 1 && !on) { on = 1; from = $1 } else if ($col == 0 && on) { on = 0; printf "%d\n", $1 - from } }' "$dir/lines"
  }
  dtr=$(pulses 2 | tr '\n' ' ')
  rts=$(pulses 3 | tr '\n' ' ')
  case $line in
    dtr) want_dtr=1 want_rts=0 ;;
    rts) want_dtr=0 want_rts=1 ;;
    both) want_dtr=1 want_rts=1 ;;
  esac
  ok=1
  for pair in "DTR:$want_dtr:$dtr" "RTS:$want_rts:$rts"; do
    name=${pair%%:*} rest=${pair#*:}
    want=${rest%%:*} got=${rest#*:}
    count=$(wc -w <<< "$got")
    if [ "$want" = 1 ]; then
      # One pulse, as long as asked give or take the guest's scheduling.
      ms=${got%% *}
      { [ "$count" = 1 ] && [ "$ms" -ge $((hold - 10)) ] && [ "$ms" -le $((hold + 150)) ]; } || ok=0
    else
      [ "$count" = 0 ] || ok=0
    fi
  done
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
