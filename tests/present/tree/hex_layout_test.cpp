// The hex dump's text and the way back from a column to a byte.
#include "present/tree/hex_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace zentrio {
namespace {

TEST(HexLayout, LinesCarryOffsetsHexAndAsciiAligned) {
    const std::vector<uint8_t> bytes = {0x00, 0xB0, 0x41, 0x7E, 0x7F, 0x20, 0x0A, 0xFF, 0x5A, 0x31};
    const HexLayout layout(8);
    EXPECT_EQ(layout.Text(bytes),
              "0000  00 B0 41 7E 7F 20 0A FF  ..A~. ..\n"
              "0008  5A 31                    Z1");
    EXPECT_EQ(layout.Text({}), "");
    EXPECT_EQ(HexLayout::HexString(bytes), "00 B0 41 7E 7F 20 0A FF 5A 31");
}

TEST(HexLayout, ColumnsMapToBytesAndBack) {
    const HexLayout layout(16);
    const size_t size = 40;
    for (size_t byte = 0; byte < size; ++byte) {
        const size_t line = layout.LineOf(byte);
        const size_t hex = layout.HexColumn(byte);
        // Both digits and the blank after them, and the ASCII character.
        for (size_t c : {hex, hex + 1, hex + 2, layout.AsciiColumn(byte)})
            EXPECT_EQ(layout.ByteAt(line, c, size), byte) << byte << " at " << c;
    }
    // The offset, the gap before the ASCII, past the last byte, past the end.
    EXPECT_EQ(layout.ByteAt(0, 0, size), std::nullopt);
    EXPECT_EQ(layout.ByteAt(0, layout.AsciiColumn(0) - 1, size), std::nullopt);
    EXPECT_EQ(layout.ByteAt(2, layout.HexColumn(8), size), std::nullopt);
    EXPECT_EQ(layout.ByteAt(0, layout.line_width(), size), std::nullopt);
    EXPECT_EQ(layout.ByteAt(9, layout.HexColumn(0), size), std::nullopt);
}

TEST(HexLayout, HeaderSaysWhereTheSectionBeganAndWhatIsSelected) {
    const struct {
        int64_t packet, file_offset;
        size_t size;
        uint32_t offset, length;
        const char* want;
    } cases[] = {
        {12, 2256, 25, 3, 2,
         "Section at packet 12, file offset 2256 (0x8D0), 25 bytes; selected 0003 to 0004 (2 "
         "bytes)"},
        {0, -1, 25, 0, 25, "Section at packet 0, 25 bytes"},  // the section node itself
        {7, -1, 25, 24, 1, "Section at packet 7, 25 bytes; selected 0018 to 0018 (1 byte)"},
        {-1, -1, 300, 290, 40, "Section of 300 bytes; selected 0122 to 012B (10 bytes)"},
        {5, 940, 25, 30, 2, "Section at packet 5, file offset 940 (0x3AC), 25 bytes"},
        {5, 940, 25, 4, 0, "Section at packet 5, file offset 940 (0x3AC), 25 bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexHeader(c.packet, c.file_offset, c.size, c.offset, c.length), c.want);
}

}  // namespace
}  // namespace zentrio
