// Platform file (POSIX): the terminal on standard error, and SIGPIPE.
#include "tools/cli/cli_platform.h"

#include <signal.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include "tools/common/platform.h"

void OnTerminalResize(QObject* context, std::function<void()> onResize)
{
    WatchSignals(context, {SIGWINCH}, SA_RESTART, [onResize = std::move(onResize)](int) { onResize(); });
}

void IgnoreBrokenPipe()
{
    ::signal(SIGPIPE, SIG_IGN);
}

bool StderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

int StderrColumns()
{
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}
