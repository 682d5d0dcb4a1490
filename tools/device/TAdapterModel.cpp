#include "tools/device/TAdapterModel.h"

#include <charconv>
#include <cmath>
#include <cstdio>

TAdapterModel::TAdapterModel(TKind kind, Clock::duration period) : kind_(kind), period_(period) {}

std::optional<TAdapterModel> TAdapterModel::Parse(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view name = text.substr(0, colon), value = text.substr(colon + 1);
    TKind kind;
    if (name == "ftdi")
        kind = TKind::Ftdi;
    else if (name == "frame")
        kind = TKind::Frame;
    else if (name == "tick")
        kind = TKind::Tick;
    else
        return std::nullopt;
    double ms = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || !std::isfinite(ms) ||
        ms <= 0 || ms > 1000)
        return std::nullopt;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
    if (period <= Clock::duration::zero())
        return std::nullopt;
    return TAdapterModel(kind, period);
}

std::string TAdapterModel::Describe() const
{
    char ms[32];
    std::snprintf(ms, sizeof ms, "%g ms", std::chrono::duration<double, std::milli>(period_).count());
    switch (kind_) {
    case TKind::Ftdi:
        return std::string("an FTDI adapter with its latency timer at ") + ms;
    case TKind::Frame:
        return std::string("a USB CDC adapter with frames of ") + ms;
    case TKind::Tick:
        return std::string("an adapter that flushes every ") + ms;
    case TKind::None:
        break;
    }
    return "no adapter";
}

void TAdapterModel::Start(Clock::time_point epoch)
{
    mark_ = epoch;
    waiting_ = 0;
}

TAdapterModel::Clock::time_point TAdapterModel::Deliver(Clock::time_point arrived, std::size_t n)
{
    if (!Active())
        return arrived;
    if (arrived <= mark_) {
        // Within the packet just sent (a full one), or before the grid began.
        waiting_ += n;
    } else {
        // The first packet, frame or tick at or after the arrival; those
        // before it have gone, with whatever was waiting then.
        const Clock::duration since = arrived - mark_;
        const auto passed = (since - Clock::duration(1)) / period_;  // whole periods strictly before
        mark_ += passed * period_;
        if (passed > 0)
            waiting_ = 0;
        waiting_ += n;
    }
    if (kind_ == TKind::Ftdi && waiting_ >= FtdiPacketBytes) {
        // A full packet goes at once, and its timer starts again from it.
        mark_ = std::max(mark_, arrived);
        waiting_ %= FtdiPacketBytes;
        if (waiting_ == 0)
            return mark_;
    }
    return mark_ + period_;
}
