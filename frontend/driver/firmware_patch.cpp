/*
 * Parses a user-supplied firmware patch into its list of demodulator commands, and builds the file
 * name the driver looks for.
 */
#include "frontend/driver/firmware_patch.h"

#include <cctype>

#include "core/byte_reader.h"
#include "frontend/driver/chip_protocol.h"

namespace zentrio::frontend {

std::optional<FirmwarePatch> parse_firmware_patch(std::span<const uint8_t> bytes,
                                                  std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<FirmwarePatch> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Empty input and any size that is not a multiple of 17 are rejected up front, so every loop
    // pass has a full record.
    if (bytes.empty() || bytes.size() % chip::demod::kFirmwareRecord != 0)
        return fail("not a whole number of 17-byte records");
    FirmwarePatch patch;
    ByteReader r(bytes.data(), bytes.size());
    while (r.remaining() > 0) {
        const uint8_t n = r.u8();
        // Each record is a length byte n in 1..16, then n command bytes kept and 16 - n padding
        // bytes skipped. Records are counted from 1 in the message.
        if (n == 0 || n > chip::demod::kMaxCommand)
            return fail("record " + std::to_string(patch.commands.size() + 1) +
                        ": command length " + std::to_string(n));
        patch.commands.push_back(r.copy(n));
        r.skip(size_t(chip::demod::kMaxCommand - n));
        if (!r.ok()) return fail("truncated record");
    }
    return patch;
}

// The name is the revision letter lower-cased, the part number in decimal, the two ROM characters
// as given, then .fw.
std::string firmware_file_name(char revision, int part, char rom_major, char rom_minor) {
    std::string name = "si21" + std::to_string(part) + "-";
    name += char(std::tolower(static_cast<unsigned char>(revision)));
    name += rom_major;
    name += rom_minor;
    return name + ".fw";
}

}  // namespace zentrio::frontend
