/*
 * An example receiver on the ATmega328P's UART: bytes come in by interrupt
 * into a small ring, the receiver answers them, and a 1 ms timer tells it
 * of pauses. After each whole file it reports the size and the CRC-32 of
 * the payload, and the faults the receiver found on the way, in a line
 * "done SIZE CRC faults N" written byte by byte to GPIOR0,
 * where the emulated board (board.c) reads it; a real board would blink a
 * LED or write it somewhere else. The serial line carries only the protocol.
 */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <stdint.h>

#include "block_rx.h"

#ifndef F_CPU
#define F_CPU 16000000UL
#endif
#ifndef BAUD
#define BAUD 115200UL
#endif
/* Double speed (U2X0) halves the error at the higher rates. */
#define UBRR_VALUE ((F_CPU + 4UL * BAUD) / (8UL * BAUD) - 1UL)
/* 20 byte times of 10 bits, and no less than 50 ms. */
#define PAUSE_BYTE_TIMES_MS ((200000UL + BAUD - 1UL) / BAUD)
#define PAUSE_MS (PAUSE_BYTE_TIMES_MS > 50UL ? PAUSE_BYTE_TIMES_MS : 50UL)
#define MAX_REPEATS 8

/* A power of two, larger than a header and a block together. */
#define RING_SIZE 32
static volatile uint8_t ring[RING_SIZE];
static volatile uint8_t ring_head, ring_tail, ring_overflows;
static volatile uint16_t now_ms;

ISR(USART_RX_vect)
{
    const uint8_t byte = UDR0;
    const uint8_t next = (uint8_t)((ring_head + 1) & (RING_SIZE - 1));
    if (next == ring_tail) {
        ++ring_overflows;
        return;
    }
    ring[ring_head] = byte;
    ring_head = next;
}

ISR(TIMER0_COMPA_vect)
{
    ++now_ms;
}

static void uart_init(void)
{
    /* U2X0 before the rate: some emulators take the rate when UBRR0L is written. */
    UCSR0A = _BV(U2X0);
    UBRR0H = (uint8_t)(UBRR_VALUE >> 8);
    UBRR0L = (uint8_t)UBRR_VALUE;
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8 data bits, no parity, 1 stop bit */
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
}

static void timer_init(void)
{
    TCCR0A = _BV(WGM01); /* clear on match: a 1 kHz tick */
    OCR0A = (uint8_t)(F_CPU / 64UL / 1000UL - 1UL);
    TIMSK0 = _BV(OCIE0A);
    TCCR0B = _BV(CS01) | _BV(CS00); /* clock / 64 */
}

static void uart_put(uint8_t byte)
{
    while (!(UCSR0A & _BV(UDRE0))) {
    }
    UDR0 = byte;
}

static void report_char(char c)
{
    GPIOR0 = (uint8_t)c;
}

static void report_text(const char *text)
{
    while (*text)
        report_char(*text++);
}

static void report_decimal(uint32_t value)
{
    char digits[10];
    uint8_t n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (n)
        report_char(digits[--n]);
}

static void report_hex(uint32_t value)
{
    int8_t shift;
    for (shift = 28; shift >= 0; shift -= 4)
        report_char("0123456789abcdef"[(value >> shift) & 0xF]);
}

static uint32_t crc;
static uint32_t received;
static uint16_t faults;

static void on_begin(void *context, uint32_t size)
{
    (void)context;
    (void)size;
    crc = 0xFFFFFFFFUL;
    received = 0;
    faults = 0;
}

static void on_fault(void *context, rx_fault what, uint32_t detail)
{
    (void)context;
    (void)what;
    (void)detail;
    ++faults;
}

/* CRC-32 (IEEE 802.3, reflected), bit by bit: small, and fast enough. */
static void on_block(void *context, const uint8_t *payload, uint8_t n)
{
    uint8_t i, bit;
    (void)context;
    for (i = 0; i < n; ++i) {
        crc ^= payload[i];
        for (bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320UL & (0UL - (crc & 1UL)));
    }
    received += n;
}

static const rx_config config = {on_begin, on_block, on_fault, 0, MAX_REPEATS};
static rx_receiver rx;

static void answer(rx_result result)
{
    const uint8_t reply = rx_reply_byte(result);
    if (reply)
        uart_put(reply);
    if (result == RX_DONE) {
        report_text("done ");
        report_decimal(received);
        report_char(' ');
        report_hex(crc ^ 0xFFFFFFFFUL);
        report_text(" faults ");
        report_decimal(faults);
        report_char('\n');
        rx_init(&rx, &config); /* ready for the next file */
    } else if (result == RX_FAILED) {
        report_text("failed after ");
        report_decimal(received);
        report_text(" bytes\n");
    }
}

static uint16_t millis(void)
{
    uint16_t ms;
    cli();
    ms = now_ms;
    sei();
    return ms;
}

int main(void)
{
    uint16_t last_byte_ms = 0;
    uint8_t quiet = 1;
    rx_init(&rx, &config);
    uart_init();
    timer_init();
    set_sleep_mode(SLEEP_MODE_IDLE);
    sei();
    report_text("ready\n");
    for (;;) {
        /* Sleep until the next byte or tick; the check and the sleep
           together, so that no byte comes between them unseen. */
        cli();
        if (ring_head == ring_tail) {
            sleep_enable();
            sei();
            sleep_cpu();
            sleep_disable();
        }
        sei();
        while (ring_head != ring_tail) {
            const uint8_t byte = ring[ring_tail];
            ring_tail = (uint8_t)((ring_tail + 1) & (RING_SIZE - 1));
            last_byte_ms = millis();
            quiet = 0;
            answer(rx_feed(&rx, byte));
        }
        if (!quiet && (uint16_t)(millis() - last_byte_ms) >= PAUSE_MS) {
            quiet = 1;
            answer(rx_idle(&rx));
        }
    }
}
