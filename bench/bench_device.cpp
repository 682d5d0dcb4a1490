/*
 * Plays the receiving device on a pseudo-terminal. Start runs Run on its own thread, which decodes
 * the size header and each block, answers "N" to each, and records faults and arrival times. Run
 * raises done_ only when the block count implied by the header has arrived, and Wait polls that
 * flag.
 */
#include "bench/bench_device.h"

#include <atomic>
#include <stdexcept>

#include <poll.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include "protocol/protocol.h"

BenchDevice::BenchDevice() = default;

BenchDevice::~BenchDevice()
{
    // Run returns on completion or after 10 s with no input, so destruction can block that long.
    if (thread_.joinable())
        thread_.join();
}

void BenchDevice::Start()
{
    thread_ = std::thread([this] { Run(); });
}

bool BenchDevice::Wait(int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!std::atomic_ref<bool>(done_).load() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::atomic_ref<bool>(done_).load();
}

double BenchDevice::Rate(std::size_t first, std::size_t last) const
{
    // Counts the gaps between arrivals, not the blocks: arrivals at 0, 0.5 and 1.0 s over [0, 3)
    // give 2 / 1.0 = 2 blocks/s. With fewer than two arrivals there is no span, so the result is
    // 0.
    if (last <= first + 1 || last > arrivals.size())
        return 0;
    const std::chrono::duration<double> span = arrivals[last - 1] - arrivals[first];
    return static_cast<double>(last - 1 - first) / span.count();
}

void BenchDevice::Run()
{
    const int fd = pty_.Fd();
    std::vector<std::uint8_t> pending;
    std::uint8_t buffer[4096];
    std::uint64_t expected = 0;
    bool haveHeader = false;
    std::uint8_t sequence = 0;
    const auto answer = [&] { pty_.Send("N"); };
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            break;  // the sender went quiet
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        // A read may split a header or a block, so bytes wait here until a whole one is present.
        pending.insert(pending.end(), buffer, buffer + got);
        std::size_t at = 0;
        if (!haveHeader && pending.size() >= SizeHeaderLength) {
            size = DecodeSizeHeader(pending.data());
            // Rounds up: a size of 2 * BlockPayload + 1 bytes needs 3 blocks.
            expected = (size + BlockPayload - 1) / BlockPayload;
            arrivals.reserve(expected);
            haveHeader = true;
            at = SizeHeaderLength;
            answer();
        }
        while (haveHeader && pending.size() - at >= BlockSize) {
            const DecodedBlock block = DecodeBlock(pending.data() + at);
            // The first block sets the sequence. Each later block must carry one more, wrapping at
            // 256 through the uint8 cast.
            if (!block.sound || (blocks > 0 && block.sequence != sequence))
                ++faults;
            sequence = static_cast<std::uint8_t>(block.sequence + 1);
            arrivals.push_back(Clock::now());
            ++blocks;
            at += BlockSize;
            answer();
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
        // Leaving the loop through silence or a failed read skips this, so Wait then returns
        // false.
        if (haveHeader && blocks >= expected) {
            std::atomic_ref<bool>(done_).store(true);
            return;
        }
    }
}

double PeakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a high-water mark, so this value never falls between calls.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
