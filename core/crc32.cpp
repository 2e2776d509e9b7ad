/*
 * Computes CRC-32/MPEG-2 MSB-first from eight tables built at compile time. The main loop folds
 * eight input bytes per step, then four, then one at a time with table 0 alone.
 */
#include "core/crc32.h"

#include <array>

namespace zentrio {
namespace {

using CrcTable = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTable make_table() {
    CrcTable t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[0][i] = c;
    }
    // Slicing by eight: every section of every decoded packet is checked,
    // and on table-heavy streams the CRC is most of the decoder's work.
    for (uint32_t i = 0; i < 256; ++i) {
        // t[k][i] is the CRC register after byte i followed by k zero bytes, so one lookup moves a
        // byte k places further.
        for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    }
    return t;
}

constexpr CrcTable kTable = make_table();

}  // namespace

uint32_t crc32_mpeg2(const uint8_t* data, size_t size, uint32_t crc) {
    while (size >= 8) {
        crc ^= (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) |
               data[3];
        // The four register bytes have 7, 6, 5 and 4 input bytes after them, so they use tables 7
        // to 4, and data[4..7] use tables 3 to 0.
        crc = kTable[7][crc >> 24] ^ kTable[6][(crc >> 16) & 0xFF] ^ kTable[5][(crc >> 8) & 0xFF] ^
              kTable[4][crc & 0xFF] ^ kTable[3][data[4]] ^ kTable[2][data[5]] ^ kTable[1][data[6]] ^
              kTable[0][data[7]];
        data += 8;
        size -= 8;
    }
    while (size >= 4) {
        crc ^= (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) |
               data[3];
        crc = kTable[3][crc >> 24] ^ kTable[2][(crc >> 16) & 0xFF] ^ kTable[1][(crc >> 8) & 0xFF] ^
              kTable[0][crc & 0xFF];
        data += 4;
        size -= 4;
    }
    while (size--) crc = (crc << 8) ^ kTable[0][((crc >> 24) ^ *data++) & 0xFF];
    return crc;
}

}  // namespace zentrio
