#pragma once
// What sender-cli alone needs of the operating system beyond Qt: the
// terminal its progress bar draws on, and a standard output that may be a
// pipe. The rest is tools/common/platform.h.
#include <functional>

class QObject;

// Calls onResize from context's event loop each time the terminal changes size.
void OnTerminalResize(QObject* context, std::function<void()> onResize);
// A write to a closed pipe fails with EPIPE instead of ending the program
// without a word.
void IgnoreBrokenPipe();
// Whether standard error is a terminal (and so worth a progress bar).
bool StderrIsTerminal();
// The width of the terminal on standard error, or 0 when it does not say.
int StderrColumns();
