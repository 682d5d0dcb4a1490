# Sourced by the benchmarks that run senders by turns on one random file,
# after root= is set: the build folder, the rounds (the first argument, 5 by
# default), SIZE bytes (1 MB by default) in $work/data.bin and its block
# count, the system's python3 with pyserial, and a work folder that goes at
# exit, with any device still running and the pids in $extra_pids.
build=${BUILD_DIR:-$root/build}
rounds=${1:-5}
size=${SIZE:-1000000}
"$root/scripts/setup" python3-serial
python=/usr/bin/python3  # the system's, which python3-serial is installed for
work=$(mktemp -d)
extra_pids=""
trap 'kill $(cat "$work"/device.pid 2>/dev/null) $extra_pids 2>/dev/null || true; rm -rf "$work"' EXIT
source "$root/bench/transfer.sh"
head -c "$size" /dev/urandom > "$work/data.bin"
blocks=$(( (size + 13) / 14 ))
