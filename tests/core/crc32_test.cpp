#include "core/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zentrio::crc32_mpeg2;

TEST(Crc32, KnownVectors) {
    const std::string check = "123456789";
    EXPECT_EQ(crc32_mpeg2(reinterpret_cast<const uint8_t*>(check.data()), check.size()),
              0x0376E6E7u);
    EXPECT_EQ(crc32_mpeg2(nullptr, 0), 0xFFFFFFFFu);
    const uint8_t zero = 0;
    EXPECT_EQ(crc32_mpeg2(&zero, 1), 0x4E08BFB4u);
}

TEST(Crc32, RealPatSectionChecksToZero) {
    // PAT of one program (service 1 on PMT PID 0x1000), CRC included.
    const std::vector<uint8_t> pat = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                                      0x00, 0x01, 0xF0, 0x00, 0x2A, 0xB1, 0x04, 0xB2};
    EXPECT_EQ(crc32_mpeg2(pat.data(), pat.size()), 0u);
    // The incremental form matches the one-shot form at every split.
    for (size_t split = 0; split <= pat.size(); ++split) {
        EXPECT_EQ(
            crc32_mpeg2(pat.data() + split, pat.size() - split, crc32_mpeg2(pat.data(), split)),
            0u);
    }
}
