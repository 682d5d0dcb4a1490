/* SPDX-License-Identifier: MIT */
/* Copyright (c) 2026 the Sender authors; see LICENSE (MIT) */
#include "block_rx.h"

#define REPLY_NEXT 0x4E   /* "N" */
#define REPLY_REPEAT 0x52 /* "R" */
#define CHECKSUM_OFFSET RX_BLOCK_PAYLOAD
#define SEQUENCE_OFFSET (RX_BLOCK_PAYLOAD + 1)

static uint32_t decode_size(const uint8_t *header)
{
    return (uint32_t)header[0] | (uint32_t)header[1] << 8 | (uint32_t)header[2] << 16 | (uint32_t)header[3] << 24;
}

static void fault(const rx_receiver *rx, rx_fault what, uint32_t detail)
{
    if (rx->config->fault)
        rx->config->fault(rx->config->context, what, detail);
}

static void reset(rx_receiver *rx)
{
    rx->state = RX_WAITING_HEADER;
    rx->answer_on_idle = 0;
    rx->have_sequence = 0;
    rx->expected_sequence = 0;
    rx->failed_in_row = 0;
    rx->told_after_end = 0;
    rx->length = 0;
    rx->size = 0;
    rx->block_count = 0;
    rx->blocks = 0;
}

void rx_init(rx_receiver *rx, const rx_config *config)
{
    rx->config = config;
    reset(rx);
}

/* 0 when the checksum fits and the bytes past payload are zero. */
static int payload_fault(const uint8_t *block, uint8_t payload, rx_fault *what)
{
    uint8_t sum = 0;
    uint8_t i;
    for (i = 0; i <= CHECKSUM_OFFSET; ++i)
        sum = (uint8_t)(sum + block[i]);
    if (sum != 0) {
        *what = RX_FAULT_CHECKSUM;
        return 1;
    }
    for (i = payload; i < RX_BLOCK_PAYLOAD; ++i) {
        if (block[i] != 0) {
            *what = RX_FAULT_ZERO_FILL;
            return 1;
        }
    }
    return 0;
}

static uint8_t payload_of(const rx_receiver *rx, uint32_t number)
{
    return number == rx->block_count ? (uint8_t)(rx->size - RX_BLOCK_PAYLOAD * (rx->block_count - 1))
                                     : RX_BLOCK_PAYLOAD;
}

static rx_result take_header(rx_receiver *rx)
{
    rx->size = decode_size(rx->unit);
    rx->length = 0;
    rx->block_count = rx->size / RX_BLOCK_PAYLOAD + (rx->size % RX_BLOCK_PAYLOAD != 0);
    if (rx->config->begin)
        rx->config->begin(rx->config->context, rx->size);
    /* An empty file has no block: this "N" already closes the transfer. */
    if (rx->block_count == 0) {
        rx->state = RX_COMPLETE;
        return RX_DONE;
    }
    rx->state = RX_RECEIVING;
    return RX_NEXT;
}

/* One more failure of block number in a row: 1 once that is too many. */
static int gives_up(rx_receiver *rx, uint32_t number)
{
    if (++rx->failed_in_row <= rx->config->max_repeats)
        return 0;
    fault(rx, RX_FAULT_GAVE_UP, number);
    rx->state = RX_GAVE_UP;
    return 1;
}

static rx_result take_block(rx_receiver *rx)
{
    const uint32_t number = rx->blocks + 1;
    const uint8_t payload = payload_of(rx, number);
    rx_fault what;
    int bad = payload_fault(rx->unit, payload, &what);
    if (!bad && rx->have_sequence && rx->unit[SEQUENCE_OFFSET] != rx->expected_sequence) {
        what = RX_FAULT_SEQUENCE;
        bad = 1;
    }
    if (bad) {
        /* The block stays in unit, and what follows it gathers behind it
           for the pause to judge. */
        fault(rx, what, number);
        if (gives_up(rx, number))
            return RX_FAILED;
        rx->answer_on_idle = 1;
        return RX_NOTHING;
    }
    rx->failed_in_row = 0;
    if (rx->config->block)
        rx->config->block(rx->config->context, rx->unit, payload);
    rx->blocks = number;
    rx->have_sequence = 1;
    rx->expected_sequence = (uint8_t)(rx->unit[SEQUENCE_OFFSET] + 1);
    rx->length = 0;
    if (number == rx->block_count) {
        rx->state = RX_COMPLETE;
        return RX_DONE;
    }
    return RX_NEXT;
}

rx_result rx_feed(rx_receiver *rx, uint8_t byte)
{
    if (rx->state == RX_COMPLETE) {
        /* The sender has nothing to say once the last "N" is out. */
        if (!rx->told_after_end) {
            rx->told_after_end = 1;
            fault(rx, RX_FAULT_AFTER_END, 0);
        }
        return RX_NOTHING;
    }
    if (rx->answer_on_idle || rx->state == RX_GAVE_UP) {
        if (rx->length < RX_HELD_AT_MOST)
            rx->unit[rx->length++] = byte;
        return RX_NOTHING;
    }
    rx->unit[rx->length++] = byte;
    if (rx->state == RX_WAITING_HEADER && rx->length == RX_HEADER_LENGTH)
        return take_header(rx);
    if (rx->state == RX_RECEIVING && rx->length == RX_BLOCK_SIZE)
        return take_block(rx);
    return RX_NOTHING;
}

static int is_new_transfer(const uint8_t *stood, uint8_t length)
{
    rx_fault what;
    uint32_t size;
    if (length == RX_HEADER_LENGTH)
        return 1;
    if (length != RX_HEADER_LENGTH + RX_BLOCK_SIZE)
        return 0;
    size = decode_size(stood);
    return size != 0 &&
           !payload_fault(stood + RX_HEADER_LENGTH, size < RX_BLOCK_PAYLOAD ? (uint8_t)size : RX_BLOCK_PAYLOAD, &what);
}

/* Begins the transfer whose header (and maybe first block) stood in unit. */
static rx_result restart(rx_receiver *rx, uint8_t length)
{
    rx_result result;
    uint8_t i;
    reset(rx);
    result = take_header(rx);
    if (length == RX_HEADER_LENGTH)
        return result;
    /* With a block behind it, the header had its answer already: the one
       meant for the transfer that was cut off. */
    for (i = 0; i < RX_BLOCK_SIZE; ++i)
        rx->unit[i] = rx->unit[RX_HEADER_LENGTH + i];
    rx->length = RX_BLOCK_SIZE;
    return take_block(rx);
}

rx_result rx_idle(rx_receiver *rx)
{
    const uint8_t length = rx->length;
    const uint32_t number = rx->blocks + 1;
    if (rx->state == RX_COMPLETE)
        return RX_NOTHING;
    rx->length = 0;
    if (is_new_transfer(rx->unit, length))
        return restart(rx, length);
    if (rx->answer_on_idle) {
        rx->answer_on_idle = 0;
        return RX_REPEAT;
    }
    if (length == 0)
        return RX_NOTHING;
    if (rx->state == RX_GAVE_UP) {
        fault(rx, RX_FAULT_DROPPED, length);
        return RX_NOTHING;
    }
    if (rx->state == RX_WAITING_HEADER) {
        fault(rx, RX_FAULT_HEADER_CUT_SHORT, length);
        return RX_NOTHING;
    }
    fault(rx, RX_FAULT_CUT_SHORT, number);
    return gives_up(rx, number) ? RX_FAILED : RX_REPEAT;
}

uint8_t rx_reply_byte(rx_result result)
{
    switch (result) {
    case RX_NEXT:
    case RX_DONE:
        return REPLY_NEXT;
    case RX_REPEAT:
        return REPLY_REPEAT;
    default:
        return 0;
    }
}

uint32_t rx_bytes(const rx_receiver *rx)
{
    return rx->blocks == rx->block_count ? rx->size : rx->blocks * RX_BLOCK_PAYLOAD;
}
