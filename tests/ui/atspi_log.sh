#!/usr/bin/env bash
# The window's log through AT-SPI, the bus a screen reader (Orca) reads: on
# a virtual X display and a D-Bus session of its own, the log's accessibility
# test with Qt's bridge up (its events are passed on only then), and a real
# transfer to sender-device read back line by line (atspi_log.py). Installs
# what it needs; skips, with a message, only where that cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build  # the default preset's folder
packages=(xvfb xauth at-spi2-core python3-pyatspi dbus-x11)

if ! scripts/setup "${packages[@]}"; then
  echo "atspi_log: SKIPPED: cannot install ${packages[*]}; the log was not read through AT-SPI" >&2
  exit 0
fi
cmake --preset default > /dev/null
cmake --build --preset default --target sender-device atspi_window log_accessible_tests

work=$(mktemp -d)
device=""
cleanup() {
  if [ -n "$device" ]; then kill "$device" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
head -c 1000 /dev/urandom > "$work/file.bin"

# The system python3 is the one python3-pyatspi is for. The bridge,
# whatever the desktop says; a bus of our own for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=0
export -n DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS 2> /dev/null || true
# The accessibility bus puts its socket here; without one it does not come up.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$build/tools/device/sender-device" --link "$work/dev" --timeout 120 --output "$work/received.bin" \
  > "$work/device.out" 2>&1 &
device=$!
for _ in $(seq 100); do
  grep -q "Waiting for a transfer" "$work/device.out" && break
  sleep 0.1
done

xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" dbus-run-session -- bash -c '
  set -e
  # Qt waits for the accessibility bus rather than starting it, as a desktop would.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress > /dev/null
  "$1/tests/ui/Sender.log_accessible_tests"
  /usr/bin/python3 tests/ui/atspi_log.py "$1/tests/ui/Sender.atspi_window" "$2/dev" "$2/file.bin"
' atspi "$build" "$work"

# It stays on the line after a transfer until it is stopped.
kill -TERM "$device"
wait "$device" || { echo "atspi_log: FAILED: sender-device: $(cat "$work/device.out")" >&2; exit 1; }
device=""
cmp "$work/file.bin" "$work/received.bin"
echo "atspi_log: the device got the file whole"
