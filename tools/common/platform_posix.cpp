// Platform file (POSIX): signals through a pipe into the event loop.
#include "tools/common/platform.h"

#include <QObject>
#include <QSocketNotifier>

#include <signal.h>

#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <array>
#include <cerrno>

namespace {

// The pipe each signal is passed on to; written from the handler only.
std::array<int, NSIG> signalPipe = [] {
    std::array<int, NSIG> fds{};
    fds.fill(-1);
    return fds;
}();

extern "C" void PassOn(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[static_cast<std::size_t>(signal)], &byte, 1);
    errno = saved;
}

}  // namespace

void WatchSignals(QObject* context, std::initializer_list<int> which, int flags,
                  std::function<void(int signal)> handle)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;  // the signals keep their default then
    for (int fd : fds)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // A burst of signals must never block the handler; the ones that do not
    // fit in the pipe are dropped.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [fd = fds[0], handle = std::move(handle)] {
        unsigned char byte = 0;
        if (::read(fd, &byte, 1) == 1)
            handle(byte);
    });
    struct sigaction action{};
    action.sa_handler = PassOn;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    for (int signal : which) {
        signalPipe[static_cast<std::size_t>(signal)] = fds[1];
        ::sigaction(signal, &action, nullptr);
    }
}

void OnStopSignal(QObject* context, std::function<void(int signal)> onStop)
{
    // Back to the default after one: a second signal ends a program that hangs.
    WatchSignals(context, {SIGINT, SIGTERM, SIGHUP}, static_cast<int>(SA_RESTART | SA_RESETHAND), std::move(onStop));
}

void UsePreciseSleeps()
{
#ifdef __linux__
    ::prctl(PR_SET_TIMERSLACK, 1UL);
#endif
}
