#pragma once
// The block protocol for the device's author, written once: the manual page
// sender-protocol(7) and README.md's section are both made from it (a test
// holds README.md to it). `backticks` mark bytes and code.
#include <vector>

struct TProtocolPart {
    enum Kind { Section, Subsection, Paragraph, Row, Code };
    Kind kind;
    const char* text;           // a Row's term
    const char* more = nullptr;  // a Row's meaning
};

inline const std::vector<TProtocolPart> ProtocolText = {
    {TProtocolPart::Section, "The block protocol"},
    {TProtocolPart::Paragraph,
     "Sender sends one file to a device on a serial line, and the device sets the pace. The sender announces the "
     "file's size in a 4-byte header; from then on it sends only when the device asks: the next 16-byte block for "
     "each `N`, the last 16 bytes again for each `R`. There are no frame markers, no lengths inside blocks, no "
     "end-of-file frame, and no time-out or retry on the sender's side. Values of more than one byte are "
     "little-endian."},
    {TProtocolPart::Subsection, "The size header"},
    {TProtocolPart::Paragraph,
     "Four bytes, once at the start of every transfer, before any block: the file's size, bits 0-7, 8-15, 16-23 "
     "and 24-31. Nothing else: no magic, no version, no file name, no checksum. A file of 1000 bytes is announced "
     "as `E8 03 00 00`, an empty one as `00 00 00 00`. Sender sends files below 2^31 bytes."},
    {TProtocolPart::Subsection, "The data block"},
    {TProtocolPart::Paragraph, "Sixteen bytes:"},
    {TProtocolPart::Row, "bytes 0-13",
     "the payload: the file's next 14 bytes, in order; in a short last block the bytes after the payload are 0x00"},
    {TProtocolPart::Row, "byte 14", "the checksum of bytes 0-13"},
    {TProtocolPart::Row, "byte 15", "the sequence number"},
    {TProtocolPart::Paragraph,
     "A file of S bytes takes ceil(S / 14) blocks; the last one holds S - 14 x (blocks - 1) payload bytes and the "
     "zero fill. An empty file has no block at all: the first `N` after its header ends the transfer."},
    {TProtocolPart::Subsection, "The checksum"},
    {TProtocolPart::Paragraph,
     "An 8-bit sum starts at 0 and has each of the 14 bytes at offsets 0-13 subtracted from it, modulo 256, the "
     "zero fill included (it changes nothing). So the 15 bytes at offsets 0-14 add up to 0 modulo 256. Example: "
     "the payload `abc` (`61 62 63`) and eleven `00` bytes add up to 0x126, whose low byte is 0x26, and the "
     "checksum is 0xDA. Fourteen 0xFF bytes give 0x0E; a payload of zeros gives 0x00. In C:"},
    {TProtocolPart::Code,
     "uint8_t sum = 0;\n"
     "for (int i = 0; i < 14; i++)\n"
     "    sum -= block[i];\n"
     "/* good when sum == block[14] */"},
    {TProtocolPart::Subsection, "The sequence number"},
    {TProtocolPart::Paragraph,
     "The sender's 8-bit block counter when the block was built: one more for each new block, 0 after 255. It "
     "does not start again at each transfer (the window goes on where its previous transfer stopped; sender-cli "
     "starts at 0), so a device takes the first block's number as it comes and expects one more for each block "
     "after it. A repeated block goes out byte for byte as before, with its old number."},
    {TProtocolPart::Subsection, "The replies"},
    {TProtocolPart::Paragraph, "One byte each, from the device to the sender:"},
    {TProtocolPart::Row, "`N` (0x4E)",
     "send the next block; the first `N` after the header asks for the first block, and the `N` after the last "
     "block confirms the whole file (\"Completed!\")"},
    {TProtocolPart::Row, "`R` (0x52)",
     "send the last 16 bytes again, unchanged; before the first block, that is the 4 header bytes and 12 bytes as "
     "they stand"},
    {TProtocolPart::Paragraph,
     "Any other byte means nothing to the sender. Of the bytes waiting when it reads, the sender looks at the last "
     "one only: answer once a block, and a reply such as `N` followed by `\\r\\n` is no reply."},
    {TProtocolPart::Paragraph,
     "A file of the 20 bytes 0x00 to 0x13, from the start: the sender writes `14 00 00 00`; the device answers "
     "`N`; the sender writes `00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D A5 00`; `N`; the sender writes "
     "`0E 0F 10 11 12 13 00 00 00 00 00 00 00 00 9D 01`; the device's last `N` confirms the file."},
    {TProtocolPart::Section, "This project's own convention (not the wire format)"},
    {TProtocolPart::Paragraph,
     "What this project's receivers, sender-device and the C receiver in firmware/receiver, do beyond the bytes "
     "above; another device may do otherwise and still speak the protocol:"},
    {TProtocolPart::Row, "a pause starts anew",
     "a quiet line for 20 byte times, and no less than 50 ms, ends whatever header or block stood unfinished, and "
     "a size header after it begins a new transfer; so a sender that was stopped midway and started again is "
     "understood. A bad block is answered `R` only after such a pause, so that the repeat starts on a quiet line"},
    {TProtocolPart::Row, "no time-out on the sender",
     "the sender has no time-out of its own (sender-cli's --timeout is the user's choice), so a device may take "
     "as long as it needs before it answers, to write a page of flash, say"},
};
