/*
 * Checks DecodeUtcTime, which turns a 16-bit Modified Julian Date and a 24-bit BCD time into a
 * UtcTime, and BcdDigits, which prints one BCD byte. Fixed dates cover leap days, the 2038
 * boundary and both ends of the 16-bit range. An exhaustive loop compares every date the Annex C
 * formulas cover against them, and one test reads the first TDT of a real capture.
 */
#include "present/text/dvb_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/streams.h"

using namespace zentrio;

namespace {

// Prints fields as they are, so BCD nibbles above 9 show up as large numbers; a time of 0xFFFFFF
// prints as 165:165:165.
std::string Text(const UtcTime& t) {
    char s[64];
    std::snprintf(s, sizeof s, "%04u/%02u/%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return s;
}

// The formulas of EN 300 468 Annex C, literally.
UtcTime AnnexC(unsigned mjd) {
    // The steps are done in floating point as Annex C writes them, with casts that truncate like
    // the standard's int().
    const int y1 = static_cast<int>((mjd - 15078.2) / 365.25);
    const int m1 = static_cast<int>((mjd - 14956.1 - static_cast<int>(y1 * 365.25)) / 30.6001);
    const int d = static_cast<int>(mjd) - 14956 - static_cast<int>(y1 * 365.25) -
                  static_cast<int>(m1 * 30.6001);
    // k moves January and February into the next year: m1 of 14 or 15 becomes month 1 or 2 of year
    // 1900 + y1 + 1.
    const int k = m1 > 13 ? 1 : 0;
    return {static_cast<unsigned>(1900 + y1 + k),
            static_cast<unsigned>(m1 - 1 - 12 * k),
            static_cast<unsigned>(d),
            0,
            0,
            0};
}

}  // namespace

// BCD digits map straight to hour, minute and second, so 0x124500 is 12:45:00. MJD 0 is 1858/11/17
// and counts up by days from there.
TEST(DecodeUtcTime, Dates) {
    struct Case {
        uint16_t mjd;
        uint32_t bcd;
        const char* text;
    };
    const Case cases[] = {
        {0xC079, 0x124500, "1993/10/13 12:45:00"},  // the standard's own example
        {51603, 0x000000, "2000/02/29 00:00:00"},
        {51604, 0x235959, "2000/03/01 23:59:59"},
        {65441, 0x031407, "2038/01/18 03:14:07"},
        {65442, 0x031408, "2038/01/19 03:14:08"},  // past the 32-bit time_t
        {65443, 0x000000, "2038/01/20 00:00:00"},
        {0xFFFF, 0xFFFFFF, "2038/04/22 165:165:165"},  // "undefined": BCD as digits
        {15079, 0x000000, "1900/03/01 00:00:00"},      // first day of the formulas
        // Before it the formulas leave the calendar; the dates stay real.
        {15078, 0x000000, "1900/02/28 00:00:00"},
        {0, 0x000000, "1858/11/17 00:00:00"},
        {1, 0x0A0B0C, "1858/11/18 10:11:12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(DecodeUtcTime(c.mjd, c.bcd)), c.text) << c.mjd;
    }
}

// Compares all 50457 values from 15079 to 0xFFFF. ASSERT stops at the first mismatch, so one bug
// does not print thousands of failures.
TEST(DecodeUtcTime, MatchesTheStandardsFormulasWhereverTheyHold) {
    for (unsigned mjd = 15079; mjd <= 0xFFFF; ++mjd) {
        const UtcTime got = DecodeUtcTime(static_cast<uint16_t>(mjd), 0);
        const UtcTime want = AnnexC(mjd);
        ASSERT_EQ(Text(got), Text(want)) << mjd;
    }
}

// Walks the capture by hand in 188-byte packets, keeping those on PID 0x14 that start a unit and
// carry only a payload. The pointer field in byte 4 locates the section, and table_id 0x70 marks a
// TDT, whose bytes 3 to 7 hold the MJD and the BCD time.
TEST(DecodeUtcTime, TimeOfARealTdt) {
    ZENTRIO_NEEDS_CAPTURES();
    // The first TDT of a capture whose clock runs in 2030.
    const auto ts = test::read_file(test::stream_path("tsduck/test-182.1.ts"));
    ASSERT_GE(ts.size(), 188u);
    bool found = false;
    for (size_t p = 0; p + 188 <= ts.size() && !found; p += 188) {
        const uint8_t* k = &ts[p];
        const unsigned pid = ((k[1] & 0x1F) << 8) | k[2];
        if (pid != 0x14 || !(k[1] & 0x40) || (k[3] & 0x30) != 0x10) continue;
        const uint8_t* section = k + 5 + k[4];
        // Requires the eight section bytes through the time to lie inside the packet before
        // reading them.
        if (section + 8 > k + 188 || section[0] != 0x70) continue;
        const uint16_t mjd = static_cast<uint16_t>((section[3] << 8) | section[4]);
        const uint32_t bcd = (section[5] << 16) | (section[6] << 8) | section[7];
        EXPECT_EQ(Text(DecodeUtcTime(mjd, bcd)), "2030/04/30 23:59:00");
        found = true;
    }
    EXPECT_TRUE(found);
}

// Each nibble becomes '0' plus its value, so 0xA prints as ':' and 0xF as '?', the ASCII
// characters after '9'.
TEST(BcdDigits, EachNibbleCountsFromZero) {
    struct Case {
        uint8_t byte;
        const char* text;
    };
    const Case cases[] = {
        {0x00, "00"}, {0x09, "09"}, {0x10, "10"}, {0x59, "59"}, {0x99, "99"},
        {0x0A, "0:"}, {0xA0, ":0"}, {0x9F, "9?"}, {0xBC, ";<"}, {0xFF, "??"},
    };
    for (const Case& c : cases) EXPECT_EQ(BcdDigits(c.byte), c.text) << int(c.byte);
}
