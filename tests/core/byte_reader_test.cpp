/*
 * Checks ByteReader on fixed buffers: big-endian integers, bit fields read from the top bit down,
 * an error that stays set and yields zeros, and scopes that narrow the readable range and, on
 * leaving, move to their end.
 */
#include "core/byte_reader.h"

#include <gtest/gtest.h>

using zentrio::ByteReader;

TEST(ByteReader, ReadsBigEndianAndBits) {
    const uint8_t d[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xB5};
    ByteReader r(d, sizeof d);
    EXPECT_EQ(r.u8(), 0x12);
    EXPECT_EQ(r.u16(), 0x3456);
    EXPECT_EQ(r.u24(), 0x789ABCu);
    // From 0xDE then 0xF0, bits(4) takes D, bits(8) takes E and F across the byte boundary, and
    // the last bits(4) takes the final 0.
    EXPECT_EQ(r.bits(4), 0xDu);
    EXPECT_EQ(r.bits(8), 0xEFu);
    EXPECT_EQ(r.bits(4), 0x0u);
    EXPECT_TRUE(r.byte_aligned());
    EXPECT_EQ(r.bits(1), 1u);
    EXPECT_EQ(r.bits(3), 0x3u);
    EXPECT_EQ(r.u8(), 0u);  // unfinished bit field: the byte read starts at the next byte
    EXPECT_FALSE(r.ok());
}

TEST(ByteReader, ErrorIsStickyAndYieldsZeros) {
    const uint8_t d[] = {1, 2, 3};
    ByteReader r(d, sizeof d);
    // Four bytes are wanted and three are present, so the read fails whole and the position does
    // not move.
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_TRUE(r.error());
    EXPECT_EQ(r.u8(), 0u);  // would fit, but the error stays
    EXPECT_EQ(r.position(), 0u);
    EXPECT_TRUE(r.take(1).empty());
}

TEST(ByteReader, ScopesLimitReadsAndSkipToTheirEnd) {
    const uint8_t d[] = {0x03, 0xAA, 0xBB, 0xCC, 0x01, 0x02};
    ByteReader r(d, sizeof d);
    const uint8_t len = r.u8();
    {
        ByteReader::Scope s(r, len);
        EXPECT_EQ(r.u8(), 0xAA);
        EXPECT_EQ(r.remaining(), 2u);
        {
            ByteReader::Scope inner(r, 1);
            // Two bytes against a one-byte limit fail, even though the outer data still holds
            // them.
            EXPECT_EQ(r.u16(), 0u);  // past the inner scope
            EXPECT_TRUE(r.error());
        }
    }
    EXPECT_EQ(r.position(), 4u);  // leaving the scope lands at its end
    EXPECT_EQ(r.remaining(), 2u);
}

TEST(ByteReader, ScopeLongerThanDataIsTruncatedAndFlagged) {
    const uint8_t d[] = {0x10, 0xAA, 0xBB};
    ByteReader r(d, sizeof d);
    const uint8_t len = r.u8();
    ByteReader::Scope s(r, len);
    EXPECT_TRUE(s.truncated());
    EXPECT_TRUE(r.error());
    EXPECT_EQ(r.remaining(), 2u);
}
