#include "tools/common/command_line.h"

void TCommandLine::Add(const QCommandLineOption& option, QStringList choices, ValueKind kind)
{
    parser.addOption(option);
    options.push_back({option, std::move(choices), kind});
}
