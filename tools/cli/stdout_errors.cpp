#include "tools/cli/stdout_errors.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "tools/common/cli_support.h"

namespace {

bool stdoutErrorTold = false;

}  // namespace

void PrintStdoutError()
{
    stdoutErrorTold = true;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n",
                 qPrintable(QCoreApplication::applicationName()), std::strerror(StdoutError()));
    std::fflush(stderr);
}

void CheckStdoutAtExit()
{
    std::atexit([] {
        if (StdoutError() != 0 && !stdoutErrorTold) {
            PrintStdoutError();
            ::_exit(1);
        }
    });
}
