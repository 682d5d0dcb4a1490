#pragma once
// A device on a pseudo-terminal that answers every block at once, on a thread
// of its own: "N" after the size header and after each block, and one more
// "N" after the last. It checks every block and notes when each arrived, so a
// benchmark can tell the rate over any part of the transfer.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_device.h"

class BenchDevice {
public:
    using Clock = std::chrono::steady_clock;

    BenchDevice();
    ~BenchDevice();

    const std::string& Path() const { return pty_.DevicePath(); }
    // Starts answering; returns at once.
    void Start();
    // Waits until the whole file has arrived, at most timeoutMs; true if it did.
    bool Wait(int timeoutMs);

    // Filled in while running; read them after Wait.
    std::uint32_t size = 0;
    std::uint64_t blocks = 0;
    std::uint64_t faults = 0;  // blocks that failed their checksum or sequence
    std::vector<Clock::time_point> arrivals;  // one per block

    // Blocks per second over blocks [first, last).
    double Rate(std::size_t first, std::size_t last) const;

private:
    void Run();

    PtyDevice pty_;
    std::thread thread_;
    bool done_ = false;
};

// Peak resident memory of this process, in MiB.
double PeakMemoryMiB();
// CPU time the calling thread has used, in seconds: what the sender's side
// costs, whatever the load of the machine does to the rate.
double ThreadCpuSeconds();
