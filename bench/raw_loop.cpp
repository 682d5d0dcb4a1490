// The reference: the least a sender can do over a pty. Writes the header and
// one ready-made block per reply, with plain read and write calls.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "bench/bench_device.h"
#include "protocol/protocol.h"

int main(int argc, char** argv)
{
    const std::size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10u * 1000 * 1000;
    BenchDevice device;
    // This process opens the device's own pty path and acts as the sender. O_NOCTTY keeps the pty
    // from becoming its controlling terminal.
    const int fd = ::open(device.Path().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror("open");
        return 1;
    }
    // Raw mode passes every byte through unchanged, with no echo or line editing.
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    device.Start();
    // Only this thread's CPU time is counted, so the device thread's work stays out.
    const double cpuStart = ThreadCpuSeconds();

    Block block{};
    EncodeSizeHeader(block, size);
    if (::write(fd, block.data(), SizeHeaderLength) != static_cast<ssize_t>(SizeHeaderLength))
        return 1;
    std::uint8_t sequence = 0;
    for (std::size_t sent = 0; sent < size;) {
        pollfd p{fd, POLLIN, 0};
        char reply = 0;
        // One reply byte is read per block: the answer to the header sends the first block, and
        // each later answer sends the next.
        if (::poll(&p, 1, 10000) <= 0 || ::read(fd, &reply, 1) != 1)
            return 1;
        const std::size_t n = std::min(BlockPayload, size - sent);
        // Zeroing pads a short last block.
        block.fill(0);
        // Each payload byte is the low 8 bits of its offset in the file.
        for (std::size_t i = 0; i < n; ++i)
            block[i] = static_cast<std::uint8_t>(sent + i);
        BuildDataBlock(block, sequence++);
        if (::write(fd, block.data(), BlockSize) != static_cast<ssize_t>(BlockSize))
            return 1;
        sent += n;
    }
    // Taken before Wait, so polling done_ adds nothing to the sender's cost.
    const double cpu = ThreadCpuSeconds() - cpuStart;
    // Allows thirty seconds for the device to take the remaining blocks.
    if (!device.Wait(30000) || device.faults != 0) {
        std::fprintf(stderr, "raw loop: transfer incomplete or faulty\n");
        return 1;
    }
    const std::size_t perMiB = 1000 * 1000 / BlockPayload;
    const std::size_t blocks = device.arrivals.size();
    std::printf("raw loop: %zu bytes, %zu blocks; first MB %.0f blocks/s, last MB %.0f blocks/s, all %.0f blocks/s; "
                "sender thread %.1f us CPU a block; peak memory %.1f MiB\n",
                size, blocks, device.Rate(0, std::min(perMiB, blocks)),
                device.Rate(blocks > perMiB ? blocks - perMiB : 0, blocks), device.Rate(0, blocks),
                cpu * 1e6 / static_cast<double>(blocks), PeakMemoryMiB());
    ::close(fd);
    return 0;
}
