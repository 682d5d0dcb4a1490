// Platform file (POSIX): stop signals through a pipe into the event loop.
#include "platform.h"

#include <QObject>
#include <QSocketNotifier>

#include <signal.h>

#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

int stopPipe[2] = {-1, -1};

extern "C" void StopHandler(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
}

}  // namespace

void OnStopSignal(QObject* context, std::function<void(int signal)> onStop)
{
    if (stopPipe[0] < 0) {
        if (::pipe(stopPipe) != 0)
            return;  // no clean stop then, only the default one
        for (int fd : stopPipe)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onStop = std::move(onStop)] {
        unsigned char byte = 0;
        if (::read(stopPipe[0], &byte, 1) == 1)
            onStop(byte);
    });
    struct sigaction action{};
    action.sa_handler = StopHandler;
    sigemptyset(&action.sa_mask);
    // Back to the default after one: a second signal ends a program that hangs.
    action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

bool StderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void UsePreciseSleeps()
{
#ifdef __linux__
    ::prctl(PR_SET_TIMERSLACK, 1UL);
#endif
}
