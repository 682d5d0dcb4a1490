#!/usr/bin/python3
"""Reads a `perf sched record` of one transfer over a pty and prints, for each
direction, the time from the writer waking the kernel worker that moves the
pty's bytes to the reader running, how often the reader ran on the other CPU,
and how often that worker moved between CPUs.
Usage: bench/pty_hops.py PERF_DATA SENDER_COMM   (e.g. sender-cli, python3)"""
import re
import statistics
import subprocess
import sys

data, sender = sys.argv[1], sys.argv[2][:15]
device = "sender-device"
out = subprocess.run(["perf", "script", "-i", data, "-F", "comm,cpu,time,event,trace"],
                     capture_output=True, text=True, check=True).stdout
line_re = re.compile(r"\s*(\S+)\s+\[(\d+)\]\s+([\d.]+):\s+sched:(\w+):\s+(.*)")
hop, migrations = None, 0
delays = {sender: [], device: []}  # by writer
cross = {sender: 0, device: 0}
for line in out.splitlines():
    m = line_re.match(line)
    if not m:
        continue
    comm, cpu, t, event, rest = m.group(1), int(m.group(2)), float(m.group(3)) * 1e6, m.group(4), m.group(5)
    if event == "sched_migrate_task" and "kworker" in rest:
        migrations += 1
    elif event == "sched_waking" and "kworker" in rest and comm in delays:
        hop = (comm, t, cpu)
    elif event == "sched_switch" and hop:
        reader = device if hop[0] == sender else sender
        if re.search(r"next_comm=(\S+)", rest).group(1).startswith(reader):
            delays[hop[0]].append(t - hop[1])
            cross[hop[0]] += cpu != hop[2]
            hop = None
for writer, d in delays.items():
    steady = sorted(d[1000:])  # past the start
    print(f"{writer} -> {device if writer == sender else sender}: median {statistics.median(steady):.1f} us, "
          f"90% {steady[int(0.9 * len(steady))]:.1f} us; reader on the other CPU in "
          f"{100 * cross[writer] / len(d):.0f}% of {len(d)} hops")
print(f"the worker moved between CPUs {migrations} times")
