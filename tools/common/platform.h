#pragma once
// What the programs in tools/ need of the operating system beyond Qt.
#include <functional>

class QObject;

// Calls onStop(signal) on context's thread, from its event loop, when SIGINT,
// SIGTERM or SIGHUP arrives; the program can then close up cleanly. Once only: a
// second signal of the same kind ends the program at once, as usual.
void OnStopSignal(QObject* context, std::function<void(int signal)> onStop);
// Whether standard error is a terminal (and so worth a progress bar).
bool StderrIsTerminal();
// Asks the system to wake short sleeps on time rather than in batches.
void UsePreciseSleeps();
