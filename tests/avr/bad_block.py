#!/usr/bin/env python3
"""Sends the firmware a file of two blocks whose second comes first with a
bad checksum: the firmware must answer nothing until the line has been
quiet for a pause, then "R", and take the repeat. Writes the file to OUT
for the caller's check of what the firmware reports; exits 1 with a
message on any other answer. Usage: tests/avr/bad_block.py PTY OUT"""
import os
import select
import sys
import termios
import tty

fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
termios.tcflush(fd, termios.TCIOFLUSH)


def reply(within):
    ready, _, _ = select.select([fd], [], [], within)
    return os.read(fd, 1) if ready else b""


def expect(what, answer, within):
    got = reply(within)
    if got != answer:
        sys.exit("%s: the firmware answered %r, not %r" % (what, got, answer))


def block(payload, sequence):
    payload = payload + bytes(14 - len(payload))
    return payload + bytes([(-sum(payload)) & 0xFF, sequence])


data = bytes(range(40, 68))
first, second = block(data[:14], 5), block(data[14:], 6)
bad = bytearray(second)
bad[3] ^= 0x20
os.write(fd, len(data).to_bytes(4, "little"))
expect("the header", b"N", 10)
os.write(fd, first)
expect("the first block", b"N", 10)
os.write(fd, bytes(bad))
# Nothing before the pause (50 ms at these rates), "R" after it. The board
# never runs ahead of real time, so a slow machine cannot fail this.
expect("a bad block, before the pause", b"", 0.03)
expect("a bad block, after the pause", b"R", 10)
os.write(fd, second)
expect("the repeat", b"N", 10)
with open(sys.argv[2], "wb") as out:
    out.write(data)
