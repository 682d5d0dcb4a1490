#!/usr/bin/python3
"""Runs a sender (the command after OUTPUT) and measures its CPU time while
the blocks flow, apart from its start-up and its end: every 20 ms it reads the
CPU time of all the sender's threads (/proc/PID/task/*/schedstat, in ns) and
how much of the file sender-device has written (OUTPUT.XXXXXX, beside OUTPUT,
as it writes a transfer), and takes the difference between the first sample
with data and the last one. A sender that ends in 3 s after 200 blocks
spends 10 to 30 ms of CPU starting, more than all its blocks.
Prints: the exit status, the CPU seconds between the samples, the blocks
between them, and all the process's CPU seconds (user + sys)."""
import glob
import os
import sys
import time

if len(sys.argv) < 3:
    sys.exit("usage: cpu_a_block.py OUTPUT COMMAND [ARGUMENT]...")
output, command = sys.argv[1], sys.argv[2:]


def cpu_ns(pid):
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that has just ended
    return total


def written():
    sizes = [os.path.getsize(p) for p in glob.glob(glob.escape(output) + ".??????")]
    return max(sizes, default=0)


pid = os.posix_spawnp(command[0], command, os.environ,
                      file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
first = last = None
while True:
    sample = (cpu_ns(pid), written())
    done, status, usage = os.wait4(pid, os.WNOHANG)
    if done:
        break
    if sample[1] > 0:
        first = first or sample
        last = sample
    time.sleep(0.02)
if first is None or last is None or last[1] - first[1] < 14 * 20:
    first = last = (0, 0)  # too short to tell: no figure
print(os.waitstatus_to_exitcode(status), (last[0] - first[0]) / 1e9, (last[1] - first[1]) // 14,
      usage.ru_utime + usage.ru_stime)
