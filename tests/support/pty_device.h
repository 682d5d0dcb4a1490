#pragma once
// Platform file (POSIX): a pseudo-terminal pair on which a test plays the
// device. The sender opens DevicePath(); the test reads and writes the other
// side byte by byte.
#include <cstdint>
#include <string>
#include <vector>

class PtyDevice {
public:
    PtyDevice();   // throws std::runtime_error when no pty can be had
    ~PtyDevice();  // closes the device side
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // The path the sender opens, such as /dev/pts/7.
    const std::string& DevicePath() const { return path_; }

    // Sends bytes to the sender.
    void Send(const std::string& bytes);
    // Reads exactly n bytes from the sender, waiting at most timeoutMs for
    // each; returns what arrived (fewer on time-out).
    std::vector<std::uint8_t> Receive(std::size_t n, int timeoutMs = 2000);
    // Everything that arrives within quietMs of silence.
    std::vector<std::uint8_t> Drain(int quietMs = 50);
    // Closes our side, as a pulled cable: the sender's reads and writes fail.
    void Hangup();
    // The file descriptor of our side, for poll loops of one's own.
    int Fd() const { return master_; }

private:
    int master_ = -1;
    int slave_ = -1;  // kept open so the pair lives until Hangup
    std::string path_;
};
