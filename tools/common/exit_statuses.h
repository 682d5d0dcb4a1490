#pragma once
// A program's exit statuses, each written once: the rows below make its
// --help text, and a test holds README.md's table to the same rows.
#include <QString>

#include <cstddef>

// The status of bad usage, as getopt-style tools have it.
inline constexpr int ExitUsage = 2;

struct TExitStatus {
    int Code;
    const char* Meaning;           // `backticks` mark options, as in the README
    const char* Codes = nullptr;   // shown in place of Code ("129, 130, 143")
};

// "Exit status:" and the rows, wrapped to fit 80 columns, with no backticks.
QString ExitStatusHelp(const TExitStatus* rows, std::size_t count);
template <std::size_t N>
QString ExitStatusHelp(const TExitStatus (&rows)[N])
{
    return ExitStatusHelp(rows, N);
}
// The codes a row shows: "0", or "129, 130, 143".
QString CodesOf(const TExitStatus& row);
