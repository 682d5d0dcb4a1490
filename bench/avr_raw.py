#!/usr/bin/env python3
"""The bare exchange with the emulated board, with no sender in it: writes
a size header and sound blocks on the pty, each after the board's "N", and
prints the time a block and the median round trip.
Usage: bench/avr_raw.py PTY [BLOCKS]"""
import os
import statistics
import sys
import termios
import time
import tty

pty = sys.argv[1]
blocks = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
fd = os.open(pty, os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
termios.tcflush(fd, termios.TCIOFLUSH)


def exchange(data):
    os.write(fd, data)
    reply = os.read(fd, 1)
    if reply != b"N":
        sys.exit("the board answered %r, not N" % reply)


def block(n):
    payload = bytes((n * 7 + i) & 0xFF for i in range(14))
    return payload + bytes([(-sum(payload)) & 0xFF, n & 0xFF])


start = time.perf_counter()
exchange((blocks * 14).to_bytes(4, "little"))
trips = []
for n in range(blocks):
    t = time.perf_counter()
    exchange(block(n))
    trips.append(time.perf_counter() - t)
took = time.perf_counter() - start
print("raw exchange: %d blocks in %.3f s, %.0f blocks/s, %.2f ms a block, median round trip %.2f ms"
      % (blocks, took, blocks / took, took / blocks * 1000, statistics.median(trips) * 1000))
