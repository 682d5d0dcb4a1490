#pragma once
// The progress bar's one line, laid out for a terminal of a given width.
#include <cstdint>
#include <string>

struct ProgressFigures {
    std::uint64_t sent = 0;
    std::uint64_t size = 0;
    double bytesPerSecond = 0;
};

// The line for a terminal of columns columns, never wider than columns - 3,
// so that neither the line nor a "^C" echoed after it wraps. Where the whole
// does not fit, the bar narrows, then the time left, the rate and the byte
// counts go, in that order; then the bar, then the percentage.
std::string ProgressLine(const ProgressFigures& figures, int columns);

// "950 B/s", "12.3 kB/s", "1.25 MB/s".
std::string RateText(double bytesPerSecond);
