#pragma once
// A demodulator firmware patch as the user supplies it: records of 17
// bytes, the first byte the length of the command in the next 16.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentrio::frontend {

struct FirmwarePatch {
    std::vector<std::vector<uint8_t>> commands;
};

// Null with a message when the bytes are not whole records of valid length.
std::optional<FirmwarePatch> parse_firmware_patch(std::span<const uint8_t> bytes,
                                                  std::string* error);

// The patch file's name for a part, e.g. "si2183-b60.fw".
std::string firmware_file_name(char revision, int part, char rom_major, char rom_minor);

}  // namespace zentrio::frontend
