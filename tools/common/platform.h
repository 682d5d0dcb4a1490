#pragma once
// What the programs in tools/ need of the operating system beyond Qt.
#include <functional>
#include <initializer_list>

class QObject;

// Calls handle(signal) from context's event loop for each signal in which
// that arrives. flags are sigaction's (SA_RESTART, SA_RESETHAND).
void WatchSignals(QObject* context, std::initializer_list<int> which, int flags,
                  std::function<void(int signal)> handle);
// Calls onStop(signal) on context's thread, from its event loop, when SIGINT,
// SIGTERM or SIGHUP (the terminal closing) arrives; the program can then close
// up cleanly. Once only: a second signal of the same kind ends the program at
// once, as usual.
void OnStopSignal(QObject* context, std::function<void(int signal)> onStop);
// Asks the system to wake short sleeps on time rather than in batches.
void UsePreciseSleeps();
