// A bare sender to any device on PORT (sender-device, say): blocking poll and
// read, then the next block, as a C loop would. With --busy US it stays at work
// for US microseconds after each write before it waits, as a script does
// while the interpreter runs: a way to see what the order of work does to the
// wake-ups, not a sender to use. With --spin US it asks the port again and
// again for up to US microseconds instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "protocol/protocol.h"

int main(int argc, char** argv)
{
    const bool spin = argc == 5 && std::strcmp(argv[3], "--spin") == 0;
    if (argc != 3 && !(argc == 5 && (spin || std::strcmp(argv[3], "--busy") == 0))) {
        std::fprintf(stderr, "usage: bench_loop_send PORT FILE [--busy US | --spin US]\n");
        return 2;
    }
    const auto busy = std::chrono::microseconds(argc == 5 ? std::strtol(argv[4], nullptr, 10) : 0);
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0 || !in) {
        std::perror(fd < 0 ? argv[1] : argv[2]);
        return 1;
    }
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);

    Block block{};
    EncodeSizeHeader(block, data.size());
    if (::write(fd, block.data(), SizeHeaderLength) != static_cast<ssize_t>(SizeHeaderLength))
        return 1;
    std::uint8_t sequence = 0;
    std::size_t sent = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        char reply[64];
        const ssize_t got = ::poll(&p, 1, 10000) > 0 ? ::read(fd, reply, sizeof reply) : -1;
        if (got <= 0) {
            std::fprintf(stderr, "no reply; %zu of %zu bytes sent\n", sent, data.size());
            return 1;
        }
        if (reply[got - 1] == 'N') {
            if (sent >= data.size())
                break;
            const std::size_t n = std::min<std::size_t>(BlockPayload, data.size() - sent);
            block.fill(0);
            std::memcpy(block.data(), data.data() + sent, n);
            BuildDataBlock(block, sequence++);
            sent += n;
        } else if (reply[got - 1] != 'R') {
            continue;
        }
        if (::write(fd, block.data(), BlockSize) != static_cast<ssize_t>(BlockSize))
            return 1;
        // Busy: at work without a system call. Spin: asking the port
        // (poll with no wait) until a reply is there or the time is up.
        const auto until = std::chrono::steady_clock::now() + busy;
        pollfd q{fd, POLLIN, 0};
        while (std::chrono::steady_clock::now() < until && !(spin && ::poll(&q, 1, 0) > 0)) {
        }
    }
    std::printf("Complete: %zu bytes\n", sent);
    return 0;
}
