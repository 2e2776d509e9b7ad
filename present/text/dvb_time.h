#pragma once
// The time fields of DVB service information: a 16-bit Modified Julian Date
// with a 24-bit BCD time of day, and single BCD bytes.
#include <cstdint>
#include <string>

namespace zentrio {

struct UtcTime {
    unsigned year, month, day, hour, minute, second;
};

// Printed by callers with "%04u/%02u/%02u %02u:%02u:%02u".
UtcTime DecodeUtcTime(uint16_t mjd, uint32_t bcd_time);

// The two nibbles as characters counted from '0' (a nibble above 9 gives one
// of the characters after '9').
std::string BcdDigits(uint8_t byte);

}  // namespace zentrio
