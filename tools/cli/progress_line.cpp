#include "tools/cli/progress_line.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr int WidestBar = 24;   // inside the brackets
constexpr int NarrowestBar = 10;  // before any figure is dropped

template <typename... Args>
std::string Format(const char* format, Args... args)
{
    std::array<char, 96> text{};
    const int n = std::snprintf(text.data(), text.size(), format, args...);
    return std::string(text.data(), static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(text.size()) - 1)));
}

std::string TimeLeft(const ProgressFigures& f)
{
    if (f.bytesPerSecond <= 0 || f.sent >= f.size)
        return "--:-- left";
    const auto s = static_cast<unsigned long long>(static_cast<double>(f.size - f.sent) / f.bytesPerSecond);
    if (s < 3600)
        return Format("%02llu:%02llu left", s / 60, s % 60);
    return Format("%llu:%02llu:%02llu left", s / 3600, s / 60 % 60, s % 60);
}

std::string Bar(int width, std::uint64_t sent, std::uint64_t size)
{
    const auto filled = size > 0 ? static_cast<int>(std::min(sent, size) * static_cast<std::uint64_t>(width) / size)
                                 : width;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '.') + "]";
}

}  // namespace

std::string RateText(double bytesPerSecond)
{
    if (bytesPerSecond >= 1e6)
        return Format("%.2f MB/s", bytesPerSecond / 1e6);
    if (bytesPerSecond >= 1e3)
        return Format("%.1f kB/s", bytesPerSecond / 1e3);
    return Format("%.0f B/s", bytesPerSecond);
}

std::string ProgressLine(const ProgressFigures& f, int columns)
{
    // The last column is left free, as a line that reaches it wraps on some
    // terminals; so are two more, for the "^C" the terminal echoes after it.
    const int room = columns - 3;
    const int percent = f.size > 0 ? static_cast<int>(std::min(f.sent, f.size) * 100 / f.size) : 100;
    // Most wanted first: the later ones go first when space is short.
    const std::array<std::string, 4> parts{
        Format("%3d%%", percent),
        Format("%llu/%llu bytes", static_cast<unsigned long long>(f.sent), static_cast<unsigned long long>(f.size)),
        RateText(f.bytesPerSecond), TimeLeft(f)};
    std::string text;
    for (std::size_t kept = parts.size(); kept >= 1; --kept) {
        text = parts[0];
        for (std::size_t i = 1; i < kept; ++i)
            text += "  " + parts[i];
        const int bar = room - static_cast<int>(text.size()) - 3;  // the brackets and a space
        if (bar >= (kept > 1 ? NarrowestBar : 1))
            return Bar(std::min(bar, WidestBar), f.sent, f.size) + " " + text;
    }
    return static_cast<int>(text.size()) <= room ? text : std::string();
}
