#!/usr/bin/env python3
"""Runs a Windows test program under wine with two COM ports that are the
slaves of pseudo-terminals, and plays the device side from here.

COM5 is the line under test; COM6 carries the program's requests, one line
each, and this side's answers:
  read N   -> the next N bytes that came in on COM5, in hex
  count C  -> how many bytes came in on COM5 before the byte C (in hex)
  hangup   -> "ok" once COM5's master side is closed
The prefix is $WINEPREFIX, which must exist (wineboot --init). A program
that has not ended after TIMEOUT seconds is killed, and the run fails.
"""
import os
import subprocess
import sys
import threading
import tty

DATA, CONTROL = "com5", "com6"
TIMEOUT = 90


def raw_pty():
    master, slave = os.openpty()
    tty.setraw(slave)
    return master, slave


def link(prefix, name, slave):
    path = os.path.join(prefix, "dosdevices", name)
    temp = path + ".new"
    if os.path.lexists(temp):
        os.remove(temp)
    os.symlink(os.ttyname(slave), temp)
    os.replace(temp, path)
    return path


def read_exactly(fd, n):
    data = b""
    while len(data) < n:
        chunk = os.read(fd, n - len(data))
        if not chunk:
            raise EOFError("the line closed")
        data += chunk
    return data


def serve(data, control):
    """Answers requests for as long as the program runs."""
    pending = b""
    while True:
        pending += os.read(control, 256)
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            words = line.decode().split() or ["none"]
            if words[0] == "read":
                answer = read_exactly(data, int(words[1])).hex()
            elif words[0] == "count":
                end, count = bytes.fromhex(words[1]), 0
                while True:
                    chunk = os.read(data, 65536)
                    if end in chunk:
                        count += chunk.index(end)
                        break
                    count += len(chunk)
                answer = str(count)
            elif words[0] == "hangup":
                os.close(data)
                answer = "ok"
            else:
                answer = "unknown request"
            os.write(control, (answer + "\n").encode())


def main():
    prefix = os.environ.get("WINEPREFIX")
    if not prefix or not os.path.isdir(os.path.join(prefix, "dosdevices")):
        sys.exit("wine_ports.py: WINEPREFIX must name a prefix made by wineboot --init")
    data, data_slave = raw_pty()
    control, control_slave = raw_pty()
    links = [link(prefix, DATA, data_slave), link(prefix, CONTROL, control_slave)]
    env = dict(os.environ, SENDER_DATA_PORT=DATA.upper(), SENDER_CONTROL_PORT=CONTROL.upper())
    try:
        program = subprocess.Popen(["wine"] + sys.argv[1:], env=env)
        # Our slave ends stay open, so that the masters never read an end
        # before the program has opened its ports; the program's exit ends it.
        server = threading.Thread(target=serve, args=(data, control), daemon=True)
        server.start()
        try:
            sys.exit(program.wait(timeout=TIMEOUT))
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
            sys.exit(f"wine_ports.py: {sys.argv[1]} still ran after {TIMEOUT} s; killed")
    finally:
        for path in links:
            os.remove(path)


if __name__ == "__main__":
    main()
