/*
 * Checks that parse_firmware_patch splits a file into 17-byte records whose first byte gives the
 * command length, refusing empty input, a partial record and the lengths 0 and 17. It also checks
 * the file name built from a chip identity.
 */
#include "frontend/driver/firmware_patch.h"

#include <gtest/gtest.h>

namespace zentrio::frontend {
namespace {

TEST(FirmwarePatch, RecordsOfSeventeenBytesWithAValidLength) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int commands;  // -1: refused
    };
    // 34 bytes make two records, with length bytes 1 and 16 at offsets 0 and 17.
    std::vector<uint8_t> two(34, 0);
    two[0] = 1;
    two[17] = 16;
    std::vector<uint8_t> zero_length(17, 0);
    std::vector<uint8_t> too_long(17, 0);
    too_long[0] = 17;
    const Case cases[] = {
        {"two records", two, 2},
        {"empty", {}, -1},
        {"not whole records", std::vector<uint8_t>(18, 1), -1},
        {"length 0", zero_length, -1},
        {"length 17", too_long, -1},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto patch = parse_firmware_patch(c.bytes, &error);
        if (c.commands < 0) {
            EXPECT_FALSE(patch) << c.name;
            EXPECT_FALSE(error.empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(patch) << c.name << ": " << error;
        ASSERT_EQ(int(patch->commands.size()), c.commands) << c.name;
        // Each command keeps only as many bytes as its length byte says, not the whole 16-byte
        // payload of its record.
        EXPECT_EQ(patch->commands[0].size(), 1u);
        EXPECT_EQ(patch->commands[1].size(), 16u);
    }
    EXPECT_EQ(firmware_file_name('B', 83, '6', '0'), "si2183-b60.fw");
}

}  // namespace
}  // namespace zentrio::frontend
