// sender-cli, as a process of its own, against the same pty device as the raw
// loop. Its log goes to a file, as a script would keep it, so the cost of one
// line a block is part of the figure.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_device.h"
#include "protocol/protocol.h"

extern char** environ;

int main(int argc, char** argv)
{
    // With no argument the size is 10,000,000 bytes; strtoul reads the first argument in base 10.
    const std::size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10u * 1000 * 1000;
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array.
    char folder[] = "/tmp/bench-cli-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string file = std::string(folder) + "/data.bin", log = std::string(folder) + "/log.txt";
    {
        std::vector<char> data(size);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 131 + 7);
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (!f || std::fwrite(data.data(), 1, size, f) != size || std::fclose(f) != 0) {
            std::perror("writing the file");
            return 1;
        }
    }

    BenchDevice device;
    // The device starts before the sender is spawned, so it is already polling the pty.
    device.Start();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The log replaces any earlier file, and stderr is discarded.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string port = device.Path();
    // posix_spawn takes non-const char*. port is a copy, so its data() is writable.
    std::vector<char*> args{const_cast<char*>(SENDER_CLI), const_cast<char*>("--port"), port.data(),
                            const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, SENDER_CLI, &actions, nullptr, args.data(), environ) != 0) {
        std::perror("starting sender-cli");
        return 1;
    }
    int status = 0;
    // Waits up to ten minutes. The child is reaped afterwards whether or not the transfer
    // finished.
    const bool arrived = device.Wait(600000);
    ::waitpid(pid, &status, 0);
    // The temporary files are removed before the verdict, so a failed run leaves nothing behind.
    std::remove(file.c_str());
    std::remove(log.c_str());
    ::rmdir(folder);
    if (!arrived || device.faults != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "sender-cli: transfer incomplete or faulty (exit status %d)\n", WEXITSTATUS(status));
        return 1;
    }
    // Blocks per decimal megabyte, rounded down by integer division.
    const std::size_t perMiB = 1000 * 1000 / BlockPayload;
    const std::size_t blocks = device.arrivals.size();
    // The last-MB range is the final perMiB arrivals, or all of them when fewer came.
    std::printf("sender-cli: %zu bytes, %zu blocks; first MB %.0f blocks/s, last MB %.0f blocks/s, all %.0f blocks/s\n",
                size, blocks, device.Rate(0, std::min(perMiB, blocks)),
                device.Rate(blocks > perMiB ? blocks - perMiB : 0, blocks), device.Rate(0, blocks));
    return 0;
}
