#pragma once
// What the device has sent since the transfer last moved on, for a time-out
// that tells what came instead of progress. It stands between the sender and
// the port, and sees each reply as the sender reads it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "sender/interfaces.h"

class ReplyWatch : public ISerialPort {
public:
    explicit ReplyWatch(ISerialPort& port) : port_(port) {}

    void Open() override { port_.Open(); }
    std::size_t Write(const std::uint8_t* buffer, std::size_t count) override { return port_.Write(buffer, count); }
    std::size_t ReadStr(std::string& str, std::size_t count) override;
    std::size_t ClearInput() override { return port_.ClearInput(); }
    void Close() override { port_.Close(); }

    // The transfer moved on (a new block asked for, or the end): what came
    // since is forgotten.
    void Progressed();
    // What came since the last progress, in words, or "" for nothing at all:
    // "3 repeats asked, 12 other bytes (last: 4E 0D 0A)".
    std::string SinceProgress() const;
    // Whether a reply came with bytes after it ("N\r\n"), as from a device
    // that ends what it prints with a line end.
    bool TrailedReplySeen() const { return trailed_; }

private:
    ISerialPort& port_;
    std::uint64_t repeats_ = 0, others_ = 0;
    std::deque<std::uint8_t> lastOthers_;  // the newest few
    bool trailed_ = false;
};
