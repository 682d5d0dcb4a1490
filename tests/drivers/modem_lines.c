/* Watches a serial port's DTR and RTS for a while, for the reset case of the
 * drivers test bed: prints the state at the start and at every change, as
 * "MS DTR RTS" (milliseconds since the start, 1 for active), read with
 * TIOCMGET every half millisecond.
 * Usage: modem_lines DEVICE MS
 * Both lines are made inactive first, so that a pulse stands out. It opens
 * the port before the program under test, without a lock or exclusive mode,
 * and keeps it open, so that the lines are not moved by the last close. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: modem_lines DEVICE MS\n");
        return 2;
    }
    int fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    int both = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &both) != 0) {
        perror("TIOCMBIC");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    const double start = now_ms(), most = atof(argv[2]);
    int last = -1;
    for (double t = 0; t <= most; t = now_ms() - start) {
        int bits = 0;
        if (ioctl(fd, TIOCMGET, &bits) != 0) {
            perror("TIOCMGET");
            return 1;
        }
        const int lines = bits & (TIOCM_DTR | TIOCM_RTS);
        if (lines != last) {
            printf("%.1f %d %d\n", t, (lines & TIOCM_DTR) != 0, (lines & TIOCM_RTS) != 0);
            fflush(stdout);
            last = lines;
        }
        struct timespec half = {0, 500000};
        nanosleep(&half, NULL);
    }
    return 0;
}
