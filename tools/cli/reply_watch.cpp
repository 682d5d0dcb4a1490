#include "tools/cli/reply_watch.h"

#include "protocol/protocol.h"

namespace {

constexpr std::size_t LastShown = 8;

bool IsReply(std::uint8_t byte)
{
    return byte == ReplyNext || byte == ReplyRepeat;
}

}  // namespace

std::size_t ReplyWatch::ReadStr(std::string& str, std::size_t count)
{
    const std::size_t got = port_.ReadStr(str, count);
    if (got == 0)
        return got;
    // Only the last byte of a batch is the reply; the sender drops the rest.
    const auto last = static_cast<std::uint8_t>(str.back());
    const std::size_t stray = IsReply(last) ? got - 1 : got;
    for (std::size_t i = 0; i < stray; ++i) {
        const auto byte = static_cast<std::uint8_t>(str[i]);
        if (IsReply(byte) && i + 1 < got && (str[i + 1] == '\r' || str[i + 1] == '\n'))
            trailed_ = true;
        lastOthers_.push_back(byte);
        if (lastOthers_.size() > LastShown)
            lastOthers_.pop_front();
    }
    others_ += stray;
    if (last == ReplyRepeat)
        ++repeats_;
    return got;
}

void ReplyWatch::Progressed()
{
    repeats_ = others_ = 0;
    lastOthers_.clear();
}

std::string ReplyWatch::SinceProgress() const
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    if (repeats_ > 0)
        text = std::to_string(repeats_) + (repeats_ == 1 ? " repeat asked" : " repeats asked");
    if (others_ > 0) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(others_) + (others_ == 1 ? " other byte" : " other bytes") + " (last:";
        for (const std::uint8_t byte : lastOthers_) {
            text += ' ';
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
        text += ')';
    }
    return text;
}
