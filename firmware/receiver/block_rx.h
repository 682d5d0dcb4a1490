/* SPDX-License-Identifier: MIT */
/* Copyright (c) 2026 the Sender authors; see LICENSE (MIT) */
#ifndef BLOCK_RX_H
#define BLOCK_RX_H
/*
 * The device's side of the block protocol, for firmware: a 4-byte size
 * header (little-endian), then 16-byte blocks of 14 payload bytes, a
 * checksum (the 15 bytes add up to 0 modulo 256) and a sequence number.
 * The device answers "N" for the next block and "R" for a repeat.
 *
 * C99, no heap, no I/O and no clock: the caller feeds it each byte that came
 * and sends the reply it gives. A timer of the caller's tells it when the
 * line has been quiet for a pause (20 byte times, and no less than 50 ms):
 * a bad block is answered "R" only then, so that its repeat starts on a
 * quiet line, and a pause ends whatever header or block stood unfinished.
 * That is how it finds its step again after a sender that stopped
 * mid-file, or started anew mid-transfer.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RX_HEADER_LENGTH 4
#define RX_BLOCK_SIZE 16
#define RX_BLOCK_PAYLOAD 14
/* Enough to tell "a header and a block" from more. */
#define RX_HELD_AT_MOST (RX_HEADER_LENGTH + RX_BLOCK_SIZE + 1)

typedef enum {
    RX_NOTHING, /* nothing to send yet */
    RX_NEXT,    /* send "N" */
    RX_REPEAT,  /* send "R" */
    RX_DONE,    /* send "N": it answers the last block, and the file is whole */
    RX_FAILED   /* a block stayed bad: send nothing; a pause and a new header begin again */
} rx_result;

typedef enum { RX_WAITING_HEADER, RX_RECEIVING, RX_COMPLETE, RX_GAVE_UP } rx_state;

typedef enum {
    RX_FAULT_CHECKSUM,         /* detail: the block's number, from 1 */
    RX_FAULT_ZERO_FILL,        /* detail: the block's number */
    RX_FAULT_SEQUENCE,         /* detail: the block's number */
    RX_FAULT_CUT_SHORT,        /* a block cut short by a pause; detail: its number */
    RX_FAULT_GAVE_UP,          /* still bad after max_repeats repeats; detail: its number */
    RX_FAULT_HEADER_CUT_SHORT, /* detail: the bytes dropped */
    RX_FAULT_DROPPED,          /* after giving up, no new header; detail: the bytes dropped */
    RX_FAULT_AFTER_END         /* bytes after the last "N", told once; detail: 0 */
} rx_fault;

typedef struct {
    /* A size header was taken: a transfer of size bytes begins. */
    void (*begin)(void *context, uint32_t size);
    /* A sound block's payload, n bytes (14, or fewer in the last block). */
    void (*block)(void *context, const uint8_t *payload, uint8_t n);
    /* Optional (NULL): each fault found. */
    void (*fault)(void *context, rx_fault what, uint32_t detail);
    void *context;
    /* Repeats asked in a row for one block before giving up on it. */
    uint8_t max_repeats;
} rx_config;

/* All of it is the library's; read state, size and blocks if you like. */
typedef struct {
    const rx_config *config;
    uint8_t state;          /* an rx_state */
    uint8_t answer_on_idle; /* a bad block waits for the pause to be answered */
    uint8_t have_sequence;  /* 0 until the first block is accepted */
    uint8_t expected_sequence;
    uint8_t failed_in_row;
    uint8_t told_after_end;
    uint8_t length;         /* bytes in unit */
    uint8_t unit[RX_HELD_AT_MOST]; /* the header or block being gathered, and what follows a bad one */
    uint32_t size;          /* once the header is in */
    uint32_t block_count;   /* blocks the file takes */
    uint32_t blocks;        /* blocks accepted */
} rx_receiver;

/* Begins waiting for a size header; config must outlive the receiver. */
void rx_init(rx_receiver *rx, const rx_config *config);
/* One byte from the line. */
rx_result rx_feed(rx_receiver *rx, uint8_t byte);
/* The line has been quiet for a pause. Exactly 4 bytes before the pause are
 * a new size header, and so are 4 bytes and a sound first block for them
 * (from a sender that took our last reply as the answer to its new header):
 * the new transfer begins with them. Once complete, a pause changes
 * nothing: call rx_init() for the next transfer. */
rx_result rx_idle(rx_receiver *rx);
/* The byte to send for a result: 'N', 'R', or 0 for none. */
uint8_t rx_reply_byte(rx_result result);
/* Payload bytes accepted so far. */
uint32_t rx_bytes(const rx_receiver *rx);

#ifdef __cplusplus
}
#endif

#endif
