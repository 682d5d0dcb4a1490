#!/bin/bash
# The FTDI adapter pulled out mid-transfer: sender-cli tells the device lost,
# with its status and the bytes sent, never a success; once the adapter is
# back, the next transfer works.
set -u
file=$SENDER_FILES/65536
[ "$("$SENDER_HOST" device usb --timeout 30)" = ok ] || exit 1
"$SENDER_CLI" --port "$SENDER_USB" --timeout 20 "$file" > "$SENDER_TMP/log" 2> "$SENDER_TMP/errors" &
cli=$!
# Pulled once some blocks have gone, well before the 6 s the file takes.
for _ in {1..40}; do
  [ "$(grep -c '^Received N$' "$SENDER_TMP/log" 2> /dev/null)" -gt 0 ] 2> /dev/null && break
  sleep 0.25
done
sleep 1
"$SENDER_HOST" unplug > /dev/null
wait "$cli"
status=$?
"$SENDER_HOST" stop usb > /dev/null
cat "$SENDER_TMP/errors"
failed=0
if [ "$status" != 6 ]; then
  echo "FAILED: sender-cli exited with $status, not 6 (the device went away)"
  failed=1
fi
# From the event that saw it, or from the write that met it.
grep -q "was lost: the device was removed or disconnected" "$SENDER_TMP/errors" || { echo "FAILED: no word of the loss"; failed=1; }
sent=$(sed -n 's/^Sent \([0-9]*\) of 65536 bytes.*/\1/p' "$SENDER_TMP/errors")
if [ -z "$sent" ] || [ "$sent" -le 0 ] || [ "$sent" -ge 65536 ]; then
  echo "FAILED: no count of the bytes sent, or not a part of the file: '$sent'"
  failed=1
fi
grep -q '^Completed!$' "$SENDER_TMP/log" && { echo "FAILED: a success was logged"; failed=1; }

"$SENDER_HOST" plug > /dev/null
for _ in {1..40}; do [ -e "$SENDER_USB" ] && break; sleep 0.25; done
[ -e "$SENDER_USB" ] || { echo "FAILED: the adapter did not come back"; exit 1; }
received=$SENDER_WORK/received-after-plug
[ "$("$SENDER_HOST" device usb --output "$received" --timeout 30)" = ok ] || exit 1
"$SENDER_CLI" --port "$SENDER_USB" --timeout 20 "$SENDER_FILES/1000" > /dev/null 2> "$SENDER_TMP/errors"
status=$?
device=$("$SENDER_HOST" stop usb)
if [ "$status" = 0 ] && [ "$device" = "status 0" ] && cmp -s "$SENDER_FILES/1000" "$received"; then
  echo "after device_add: 1000 bytes byte-exact"
else
  echo "FAILED after device_add: sender-cli exit $status, sender-device $device"
  cat "$SENDER_TMP/errors"
  failed=1
fi
exit $failed
