/*
 * An emulated ATmega328P board for the example firmware: loads its ELF into
 * simavr, bridges UART0 to a pseudo-terminal and runs in real time.
 *   board FIRMWARE.elf
 * Prints "pty PATH" once the terminal is there, then each line the firmware
 * reports through GPIOR0 as "board: LINE". Ends on SIGINT or SIGTERM, or
 * when the firmware stops.
 */
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "sim_avr.h"
#include "sim_elf.h"
#include "sim_io.h"
#include "uart_pty.h"

#define MCU "atmega328p"
#define FREQUENCY 16000000UL
#define GPIOR0_DATA_ADDRESS 0x3E /* I/O 0x1E */

static volatile sig_atomic_t stopping;

/* simavr's loader takes any ELF, and falls over on one for another machine. */
static int is_avr_elf(const char *path)
{
    unsigned char header[20];
    FILE *file = fopen(path, "rb");
    size_t n;
    if (!file)
        return 0;
    n = fread(header, 1, sizeof header, file);
    fclose(file);
    return n == sizeof header && memcmp(header, "\177ELF", 4) == 0 && header[4] == 1 /* 32-bit */ &&
           header[5] == 1 /* little-endian */ && header[18] == 83 /* EM_AVR */ && header[19] == 0;
}

static void on_signal(int signal_number)
{
    (void)signal_number;
    stopping = 1;
}

static char line[256];
static size_t line_length;

static void on_report(struct avr_t *avr, avr_io_addr_t addr, uint8_t value, void *param)
{
    (void)avr;
    (void)addr;
    (void)param;
    if (value == '\n' || line_length == sizeof line - 1) {
        line[line_length] = 0;
        printf("board: %s\n", line);
        fflush(stdout);
        line_length = 0;
        if (value == '\n')
            return;
    }
    line[line_length++] = (char)value;
}

int main(int argc, char **argv)
{
    elf_firmware_t firmware;
    avr_t *avr;
    uart_pty_t pty;
    struct sigaction action;
    int state, i;

    if (argc != 2) {
        fprintf(stderr, "usage: %s FIRMWARE.elf\n", argv[0]);
        return 2;
    }
    memset(&firmware, 0, sizeof firmware);
    if (access(argv[1], R_OK) != 0) {
        fprintf(stderr, "board: cannot read the firmware %s\n", argv[1]);
        return 1;
    }
    if (!is_avr_elf(argv[1]) || elf_read_firmware(argv[1], &firmware) != 0) {
        fprintf(stderr, "board: %s is no ELF file for an AVR\n", argv[1]);
        return 1;
    }
    if (firmware.flashsize == 0) {
        fprintf(stderr, "board: %s holds no program for the flash\n", argv[1]);
        return 1;
    }
    strcpy(firmware.mmcu, MCU);
    firmware.frequency = FREQUENCY;
    avr = avr_make_mcu_by_name(MCU);
    if (!avr || avr_init(avr) != 0) {
        fprintf(stderr, "board: simavr has no %s\n", MCU);
        return 1;
    }
    avr_load_firmware(avr, &firmware);
    avr_register_io_write(avr, GPIOR0_DATA_ADDRESS, on_report, NULL);

    uart_pty_init(avr, &pty);
    uart_pty_connect(&pty, '0');
    /* The link simavr makes beside it is one for every board on the machine:
       the terminal's own name is the one to use. */
    printf("pty %s\n", pty.port[0].slavename);
    fflush(stdout);

    memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigaction(SIGINT, &action, NULL);
    sigaction(SIGTERM, &action, NULL);

    /* Real time holds while the firmware sleeps, which it does between
       bytes and ticks. */
    state = cpu_Running;
    while (!stopping && state != cpu_Done && state != cpu_Crashed)
        state = avr_run(avr);

    /* uart_pty_stop() would wait for a thread blocked on the terminal. */
    pthread_cancel(pty.thread);
    pthread_join(pty.thread, NULL);
    for (i = 0; i < 2; ++i)
        if (pty.port[i].s > 0)
            close(pty.port[i].s);
    if (state == cpu_Crashed) {
        fprintf(stderr, "board: the firmware crashed\n");
        return 1;
    }
    return 0;
}
