#pragma once
#include <cstddef>
#include <cstdint>

namespace zentrio {

// CRC-32/MPEG-2: polynomial 0x04C11DB7, initial 0xFFFFFFFF, no reflection, no final xor.
// A section including its CRC field checks to 0.
uint32_t crc32_mpeg2(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu);

}  // namespace zentrio
