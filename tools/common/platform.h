#pragma once
// What the programs in tools/ need of the operating system beyond Qt.
#include <functional>

class QObject;

// Calls onStop(signal) on context's thread, from its event loop, when SIGINT,
// SIGTERM or SIGHUP (the terminal closing) arrives; the program can then close
// up cleanly. Once only: a second signal of the same kind ends the program at
// once, as usual.
void OnStopSignal(QObject* context, std::function<void(int signal)> onStop);
// Calls onResize from context's event loop each time the terminal changes size.
void OnTerminalResize(QObject* context, std::function<void()> onResize);
// A write to a closed pipe fails with EPIPE instead of ending the program
// without a word.
void IgnoreBrokenPipe();
// Whether standard error is a terminal (and so worth a progress bar).
bool StderrIsTerminal();
// The width of the terminal on standard error, or 0 when it does not say.
int StderrColumns();
// Asks the system to wake short sleeps on time rather than in batches.
void UsePreciseSleeps();
