// Service types, reserved PIDs, audio types and linkage types.
#include "present/names/name_table.h"
#include "present/names/names.h"

namespace zentrio {
namespace {

// Each row gives a first and last code, both included, and the rows run upward from 0x00 to 0xFF
// with no gap. So every 8-bit service_type lands in exactly one row; for example 0x14 falls in the
// 0x12 to 0x15 row and reads "User defined". To name a code inside a range row, split that row so
// that no code sits in two rows.
constexpr NameRange kServiceTypes[] = {
    {0x00, 0x00, "Reserved for future use"},
    {0x01, 0x01, "Digital television service"},
    {0x02, 0x02, "Digital radio sound service"},
    {0x03, 0x03, "Teletext service"},
    {0x04, 0x04, "NVOD reference service"},
    {0x05, 0x05, "NVOD time-shifted service"},
    {0x06, 0x06, "Mosaic service"},
    {0x07, 0x07, "FM radio service"},
    {0x08, 0x08, "DVB SRM service"},
    {0x09, 0x09, "User defined"},
    {0x0A, 0x0A, "Advanced codec digital radio sound service"},
    {0x0B, 0x0B, "H.264/AVC mosaic service"},
    {0x0C, 0x0C, "Data broadcast service"},
    {0x0D, 0x0D, "Reserved for Common Interface Usage (EN 50221 [31])"},
    {0x0E, 0x0E, "RCS Map (see EN 301 790 [7])"},
    {0x0F, 0x0F, "RCS FLS (see EN 301 790 [7])"},
    {0x10, 0x10, "DVB MHP service"},
    {0x11, 0x11, "MPEG-2 HD digital television service"},
    {0x12, 0x15, "User defined"},
    {0x16, 0x16, "H.264/AVC SD digital television service"},
    {0x17, 0x17, "H.264/AVC SD NVOD time-shifted service"},
    {0x18, 0x18, "H.264/AVC SD NVOD reference service"},
    {0x19, 0x19, "H.264/AVC HD digital television service"},
    {0x1A, 0x1A, "H.264/AVC HD NVOD time-shifted service"},
    {0x1B, 0x1B, "H.264/AVC HD NVOD reference service"},
    {0x1C, 0x1C, "H.264/AVC frame compatible plano-stereoscopic HD digital television service"},
    {0x1D, 0x1D, "H.264/AVC frame compatible plano-stereoscopic HD NVOD time-shifted service"},
    {0x1E, 0x1E, "H.264/AVC frame compatible plano-stereoscopic HD NVOD reference service"},
    {0x1F, 0x1F, "HEVC digital television service"},
    {0x20, 0x20, "HEVC UHD digital television service with HDR and/or a frame rate"},
    {0x21, 0x7F, "Reserved for future use"},
    {0x80, 0xFE, "User defined"},
    {0xFF, 0xFF, "Reserved for future use"},
};
// The static_assert is checked when this file compiles, so a table edit that CoversRange rejects
// stops the build instead of leaving a code without a text.
static_assert(CoversRange(kServiceTypes, 0xFF));

// Only PIDs 0x00 to 0x1F have rows here; the 0x04 to 0x0F and 0x17 to 0x1D rows give each of those
// reserved blocks a single text.
constexpr NameRange kReservedPids[] = {
    {0x00, 0x00, "PAT"},
    {0x01, 0x01, "CAT"},
    {0x02, 0x02, "TSDT"},
    {0x03, 0x03, "IPMP"},
    {0x04, 0x0F, "reserved"},
    {0x10, 0x10, "NIT"},
    {0x11, 0x11, "SDT/BAT"},
    {0x12, 0x12, "EIT"},
    {0x13, 0x13, "RTS"},
    {0x14, 0x14, "TDT/TOT"},
    {0x15, 0x15, "MIP"},
    {0x16, 0x16, "RNT"},
    {0x17, 0x1D, "reserved for future use"},
    {0x1E, 0x1E, "DIT"},
    {0x1F, 0x1F, "SIT"},
};
// The bound is 0x1F rather than 0xFF, matching the last row of this table.
static_assert(CoversRange(kReservedPids, 0x1F));

// Two rows share each source line, but the order is still ascending from 0x00 to 0xFF; the 0x04 to
// 0x7F and 0x80 to 0xFF blocks cover most of the range.
constexpr NameRange kAudioTypes[] = {
    {0x00, 0x00, "Undefined"},        {0x01, 0x01, "Clean effects"},
    {0x02, 0x02, "Hearing impaired"}, {0x03, 0x03, "Visual impaired commentary"},
    {0x04, 0x7F, "User Private"},     {0x80, 0xFF, "Reserved"},
};
static_assert(CoversRange(kAudioTypes, 0xFF));

// Codes 0x0E to 0x1F share one text, so linkage type 0x12 reads "extended event linkage"; 0xFF is
// kept apart from the user-defined block 0x80 to 0xFE.
constexpr NameRange kLinkageTypes[] = {
    {0x00, 0x00, "reserved for future use"},
    {0x01, 0x01, "information service"},
    {0x02, 0x02, "EPG service"},
    {0x03, 0x03, "CA replacement service"},
    {0x04, 0x04, "TS containing complete Network/Bouquet SI"},
    {0x05, 0x05, "service replacement service"},
    {0x06, 0x06, "data broadcast service"},
    {0x07, 0x07, "RCS Map"},
    {0x08, 0x08, "mobile hand-over"},
    {0x09, 0x09, "System Software Update Service"},
    {0x0A, 0x0A, "TS containing SSU BAT or NIT"},
    {0x0B, 0x0B, "IP/MAC Notification Service"},
    {0x0C, 0x0C, "TS containing INT BAT or NIT"},
    {0x0D, 0x0D, "event linkage"},
    {0x0E, 0x1F, "extended event linkage"},
    {0x20, 0x20, "downloadable font info linkage"},
    {0x21, 0x7F, "reserved for future use"},
    {0x80, 0xFE, "user defined"},
    {0xFF, 0xFF, "reserved for future use"},
};
static_assert(CoversRange(kLinkageTypes, 0xFF));

}  // namespace

// Every uint8_t value has a row in kServiceTypes.
const char* ServiceTypeName(uint8_t service_type) {
    return LookupName(kServiceTypes, service_type);
}

// pid is 16-bit but the table stops at 0x1F, so PIDs from 0x20 upward find no row.
const char* ReservedPidName(uint16_t pid) {
    return LookupName(kReservedPids, pid);
}

const char* AudioTypeName(uint8_t audio_type) {
    return LookupName(kAudioTypes, audio_type);
}

// Like the three lookups above, this only hands the code to LookupName together with the table
// that belongs to it.
const char* LinkageTypeName(uint8_t linkage_type) {
    return LookupName(kLinkageTypes, linkage_type);
}

}  // namespace zentrio
