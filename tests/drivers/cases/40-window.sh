#!/bin/bash
# The window, offscreen, sends a file through ftdi_sio.
set -u
received=$SENDER_WORK/received-window
[ "$("$SENDER_HOST" device usb --output "$received" --timeout 60)" = ok ] || exit 1
QT_QPA_PLATFORM=offscreen SENDER_TEST_PORT=$SENDER_USB SENDER_TEST_FILE=$SENDER_FILES/1000 \
  "$SENDER_BUILD/tests/ui/Sender.driver_window_tests" -silent
status=$?
device=$("$SENDER_HOST" stop usb)
if [ "$status" = 0 ] && [ "$device" = "status 0" ] && cmp -s "$SENDER_FILES/1000" "$received"; then
  echo "the window: 1000 bytes byte-exact through ftdi_sio"
  exit 0
fi
echo "FAILED: the window's test exited with $status, sender-device $device"
exit 1
