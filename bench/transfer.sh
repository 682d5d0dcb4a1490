# Sourced by the benchmarks: one sender-cli transfer to one sender-device on a
# pty of its own, in three steps so that several can run side by side. Each
# transfer has a folder of its own; $build is the build folder.

# Starts the device on DIR/dev (more device options after DIR) and waits until
# it listens; its pid goes to DIR/device.pid, its CPU to DIR/device_time.txt.
device_up() {
  local dir=$1; shift
  rm -f "$dir/out.bin" "$dir/device.txt"
  /usr/bin/time -f "%U %S" -o "$dir/device_time.txt" \
    "$build/tools/device/sender-device" --link "$dir/dev" --timeout 1 \
    --output "$dir/out.bin" "$@" > "$dir/device.txt" &
  echo $! > "$dir/device.pid"
  until grep -q Waiting "$dir/device.txt" 2>/dev/null; do sleep 0.02; done
}

# Runs a sender, the command after DIR; user, sys and wall seconds go to
# DIR/time.txt, what it says to DIR/cli.txt.
sender_run() {
  local dir=$1; shift
  /usr/bin/time -f "%U %S %e" -o "$dir/time.txt" "$@" > /dev/null 2> "$dir/cli.txt"
}

# sender-cli sends FILE to DIR/dev.
cli_send() {
  sender_run "$1" "$build/tools/cli/sender-cli" --port "$1/dev" "$2"
}

# After the sender has ended with STATUS: the device's own status and the file
# byte for byte. Prints the device's bytes/s, then the sender's and the
# device's user+sys seconds.
device_check() {
  local dir=$1 file=$2 status=$3
  if [ "$status" -ne 0 ]; then
    kill "$(cat "$dir/device.pid")" 2>/dev/null || true
    echo "the sender failed ($status): $(cat "$dir/cli.txt")" >&2
    return 1
  fi
  wait "$(cat "$dir/device.pid")" ||
    { echo "the device did not get the whole file: $(cat "$dir/device.txt")" >&2; return 1; }
  cmp -s "$file" "$dir/out.bin" || { echo "the file arrived wrong in $dir" >&2; return 1; }
  echo "$(sed -n 's/^Complete: .* \([0-9]*\) bytes\/s$/\1/p' "$dir/device.txt") $(awk '{ print $1 + $2 }' "$dir/time.txt") $(awk '{ print $1 + $2 }' "$dir/device_time.txt")"
}

# One sender (the command after DIR and FILE) against a fresh device on DIR/dev:
# prints the device's bytes/s and the sender's user+sys seconds.
transfer() {
  local dir=$1 file=$2 status=0; shift 2
  device_up "$dir"
  sender_run "$dir" "$@" || status=$?
  device_check "$dir" "$file" "$status" > "$dir/check.txt"  # here, not in a subshell: it waits for the device
  cut -d' ' -f1,2 "$dir/check.txt"
}

# The median of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END { h = int(NR / 2); print (NR % 2 ? v[h + 1] : (v[h] + v[h + 1]) / 2) }'
}
