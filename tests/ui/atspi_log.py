#!/usr/bin/python3
"""The window's log as a screen reader reads it, through AT-SPI.

Usage: atspi_log.py WINDOW PORT FILE
Starts WINDOW (Sender.atspi_window) on PORT, finds its log by role, has it
send FILE, hears the log's text-inserted events while the transfer runs,
finds the window's two buttons by name, and reads the log's lines back, as Orca
would: line by line from the text interface. Exits 0 when every check holds.
"""
import math
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

TIMEOUT_S = 60


def fail(message):
    print("atspi_log: FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def find(node, predicate, depth=0):
    if node is None or depth > 12:
        return None
    if predicate(node):
        return node
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), predicate, depth + 1)
        if found is not None:
            return found
    return None


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def lines_by_line(text):
    """Every line through the text interface, by line-start boundaries."""
    lines = []
    offset = 0
    count = text.characterCount
    while offset < count:
        line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
        if start != offset or end <= start:
            fail("line at %d spans %d..%d" % (offset, start, end))
        lines.append(line.rstrip("\n"))
        offset = end
    return lines


def main():
    window, port, path = sys.argv[1:4]
    size = os.path.getsize(path)
    inserted = []
    log = {}

    def heard(event):
        try:
            ours = event.host_application.name == os.path.basename(window)
            if ours and event.source.getRole() == pyatspi.ROLE_TEXT:
                inserted.append((event.detail1, event.any_data))
        except Exception:  # an object gone meanwhile is not the log
            pass

    pyatspi.Registry.registerEventListener(heard, "object:text-changed:insert")
    process = subprocess.Popen([window, port, path], stdin=subprocess.PIPE)
    deadline = time.monotonic() + TIMEOUT_S
    result = {}

    def poll():
        if process.poll() is not None:
            result["error"] = "the window ended with %d" % process.returncode
            pyatspi.Registry.stop()
            return False
        if time.monotonic() > deadline:
            result["error"] = "no 'Completed!' in the log within %d s" % TIMEOUT_S
            pyatspi.Registry.stop()
            return False
        app = application(os.path.basename(window))
        if app is None:
            return True
        if "node" not in log:
            memo = find(app, lambda n: n.getRole() == pyatspi.ROLE_TEXT)
            if memo is None:
                return True
            log["node"] = memo
            result["app"] = app
            # The window's bridge is up and knows who listens: send the file.
            time.sleep(0.5)
            process.stdin.write(b"start\n")
            process.stdin.flush()
            return True
        text = log["node"].queryText()
        if text.getText(0, -1).endswith("Completed!"):
            # The last events may still be on their way.
            GLib.timeout_add(500, lambda: pyatspi.Registry.stop())
            return False
        return True

    GLib.timeout_add(100, poll)
    pyatspi.Registry.start()
    try:
        if "error" in result:
            fail(result["error"])
        app = result["app"]
        names = set()
        find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and names.add(n.name))
        for name in ("COM Port Settings", "Start"):
            if name not in names:
                fail("no button named '%s' (found %s)" % (name, sorted(names)))

        memo = log["node"]
        state = memo.getState()
        if not state.contains(pyatspi.STATE_MULTI_LINE) or not state.contains(pyatspi.STATE_EDITABLE):
            fail("the log is not an editable multi-line text")
        text = memo.queryText()
        whole = text.getText(0, -1)
        lines = lines_by_line(text)
        if lines != whole.split("\n"):
            fail("the lines read one by one differ from the whole text")
        blocks = math.ceil(size / 14)
        expected_start = [path, "%d Bytes" % size, "Connected!"]
        if lines[:3] != expected_start:
            fail("the log begins %r, not %r" % (lines[:3], expected_start))
        if lines[-1] != "Completed!" or lines.count("Received N") != blocks + 1:
            fail("the log ends %r with %d 'Received N', not %d" % (lines[-1], lines.count("Received N"), blocks + 1))
        # What the events said was inserted, in order, is the log.
        rebuilt = ""
        for offset, piece in inserted:
            if offset != len(rebuilt):
                fail("an insertion at %d, the text then %d long" % (offset, len(rebuilt)))
            rebuilt += piece
        if rebuilt != whole:
            fail("the %d inserted pieces make %r..., not the log" % (len(inserted), rebuilt[:60]))
        # The caret through the interface is the box's caret.
        text.setCaretOffset(5)
        if text.caretOffset != 5:
            fail("the caret set to 5 reads %d" % text.caretOffset)
        print("atspi_log: read %d lines of a %d-byte transfer through AT-SPI, heard %d insertions"
              % (len(lines), size, len(inserted)))
    finally:
        process.terminate()
        process.wait(10)


if __name__ == "__main__":
    main()
