#!/bin/bash
# The rate read back on the 8250 for every rate of the dialog and of
# sender-cli, and ftdi_sio's latency timer lowered while a user without
# privileges holds the port open.
set -eu
# A real FT232 comes up with 16 ms; QEMU's reports 0 until told.
echo 16 > /sys/class/tty/ttyUSB0/device/latency_timer
chmod 666 "$SENDER_UART" "$SENDER_USB"
listing=$("$SENDER_CLI" --list-ports --port "$SENDER_USB")
echo "$listing"
[[ $listing == *"latency timer 16 ms"* ]] || { echo "FAILED: --list-ports shows no latency timer"; exit 1; }
SENDER_TEST_UART=$SENDER_UART "$SENDER_BUILD/tests/comport/line_rate_test" -silent
setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$SENDER_TMP" SENDER_TEST_USB="$SENDER_USB" \
  "$SENDER_BUILD/tests/comport/line_rate_test" -silent usbAdapterGetsLowLatencyWhileOpen
# And as root, whom the driver lets set every flag.
SENDER_TEST_USB=$SENDER_USB "$SENDER_BUILD/tests/comport/line_rate_test" -silent usbAdapterGetsLowLatencyWhileOpen
