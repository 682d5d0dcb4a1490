#!/bin/bash
# Files of 0, 1, 15, 1000 and 65536 bytes, each byte-exact at 115200 through
# the 8250 and through ftdi_sio; then sender-device's repeats and stray bytes
# through ftdi_sio.
set -u
failed=0
# send LINE FILE [sender-device OPTION]...: one transfer, checked end to end.
send() {
  local line=$1 file=$2
  shift 2
  local port=$SENDER_UART
  [ "$line" = usb ] && port=$SENDER_USB
  local received=$SENDER_WORK/received-$line-$(basename "$file")
  local answer
  answer=$("$SENDER_HOST" device "$line" --output "$received" --timeout 30 "$@")
  if [ "$answer" != ok ]; then
    echo "$line $(basename "$file") $*: sender-device: $answer"
    failed=1
    return
  fi
  "$SENDER_CLI" --port "$port" --timeout 20 "$file" > "$SENDER_TMP/log" 2> "$SENDER_TMP/errors"
  local status=$?
  local device
  device=$("$SENDER_HOST" stop "$line")
  local what="$line $(stat -c %s "$file") bytes${*:+ with $*}"
  if [ "$status" = 0 ] && [ "$device" = "status 0" ] && cmp -s "$file" "$received"; then
    echo "$what: byte-exact; $(tail -n 1 "$SENDER_TMP/errors"); $(grep -c '^R$' "$SENDER_TMP/log") repeats"
  else
    echo "$what: FAILED: sender-cli exit $status, sender-device $device"
    cat "$SENDER_TMP/errors"
    failed=1
  fi
}
for line in uart usb; do
  for name in empty 1 15 1000 65536; do
    send "$line" "$SENDER_FILES/$name"
  done
done
send usb "$SENDER_FILES/1000" --repeat-every 7
send usb "$SENDER_FILES/1000" --garbage-every 5
send usb "$SENDER_FILES/1000" --repeat-every 3 --garbage-every 2
exit $failed
