#!/usr/bin/python3
"""Sends FILE to the device on PORT as a short pyserial script would: the size
header, then for each reply the next block ("N") or the last one again ("R").
The yardstick for sender-cli's speed. Exits 0 only when the device has asked
for more after the last block."""
import sys

import serial

if len(sys.argv) != 3:
    sys.exit("usage: pyserial_send.py PORT FILE")
with open(sys.argv[2], "rb") as f:
    data = f.read()
if len(data) >= 1 << 31:
    sys.exit(f"{sys.argv[2]}: files of 2^31 bytes or more cannot be sent")
buffer = bytearray(16)  # a repeat before the first block sends the header and 12 zeros
buffer[0:4] = len(data).to_bytes(4, "little")
sent, sequence = 0, 0
try:
    # A time-out only so that a silent device ends the run; the device sets the pace.
    with serial.Serial(sys.argv[1], timeout=10) as line:
        line.write(buffer[:4])
        while True:
            reply = line.read(max(1, line.in_waiting))
            if not reply:
                sys.exit(f"no reply from the device in 10 s; {sent} of {len(data)} bytes sent")
            if reply[-1] == ord("R"):
                line.write(buffer)
            elif reply[-1] == ord("N"):
                if sent >= len(data):
                    break
                payload = data[sent:sent + 14]
                buffer[:] = payload.ljust(16, b"\0")
                buffer[14] = -sum(payload) & 0xFF
                buffer[15] = sequence
                line.write(buffer)
                sent, sequence = sent + len(payload), (sequence + 1) & 0xFF
except (OSError, serial.SerialException) as e:
    sys.exit(f"{sys.argv[1]}: {e}; {sent} of {len(data)} bytes sent")
print(f"Complete: {sent} bytes")
