#pragma once
// How a USB serial adapter on the sender's side holds the device's answers
// before the sender's computer sees them: the bytes cross the adapter's UART
// at once, but reach the host only with the adapter's next packet. The
// caller gives every moment, so the model keeps no clock of its own.
//
//   ftdi:MS   an FTDI chip: its latency timer sends a packet (empty or not)
//             MS after its last one, and a packet goes at once when 62
//             bytes are waiting;
//   frame:MS  a USB CDC device: the next frame boundary (1 ms full speed,
//             0.125 ms high speed);
//   tick:MS   a free-running flush timer (an Arduino Uno's 16U2: 4.096 ms).
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class TAdapterModel {
public:
    using Clock = std::chrono::steady_clock;
    enum class TKind { None, Ftdi, Frame, Tick };

    TAdapterModel() = default;  // no adapter: every byte goes on as it comes
    TAdapterModel(TKind kind, Clock::duration period);
    // "ftdi:16", "frame:0.125", "tick:4.096" (milliseconds above 0, at most
    // 1000); nothing when the text is none of them.
    static std::optional<TAdapterModel> Parse(std::string_view text);

    bool Active() const { return kind_ != TKind::None; }
    TKind Kind() const { return kind_; }
    Clock::duration Period() const { return period_; }
    // What it stands for, to tell the user.
    std::string Describe() const;

    // The adapter is plugged in and polled from here: its packets, frames
    // or ticks count from this moment.
    void Start(Clock::time_point epoch);
    // n bytes from the device have crossed the adapter's UART at arrived:
    // when the host has the last of them. Calls come in the order of arrival.
    Clock::time_point Deliver(Clock::time_point arrived, std::size_t n);

    // An FTDI packet carries 62 bytes of data beside its 2 status bytes.
    static constexpr std::size_t FtdiPacketBytes = 62;

private:
    TKind kind_ = TKind::None;
    Clock::duration period_{};
    // Ftdi: its last packet; the others: the boundary their grid counts from.
    Clock::time_point mark_{};
    std::size_t waiting_ = 0;  // Ftdi: bytes held for its next packet
};
