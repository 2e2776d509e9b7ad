#include "core/utf.h"

#include <gtest/gtest.h>

using namespace zentrio;

TEST(Utf, RoundTripsAcrossPlanes) {
    const std::string s = "Gr\xC3\xBC\xC3\x9F \xE2\x80\x93 \xF0\x9F\x93\xBA";  // "Grüß – 📺"
    const std::u16string u = utf8_to_utf16(s);
    EXPECT_EQ(u.size(), 9u);  // the emoji is a surrogate pair
    EXPECT_EQ(utf16_to_utf8(u), s);
}

TEST(Utf, InvalidInputBecomesReplacementCharacter) {
    EXPECT_EQ(utf8_to_utf16("\xC3"), u"\uFFFD");
    EXPECT_EQ(utf8_to_utf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf, OutsideTextIsMadeValidByteByByte) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {"caf\xC3\xA9.ts", "caf\xC3\xA9.ts"},                      // valid stays as it is
        {"caf\xE9.ts", "caf\xEF\xBF\xBD.ts"},                      // Latin-1 byte
        {"\xFF\xFE\xC3", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // one U+FFFD per byte
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
        {"\xF0\x9F\x93", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                          // a real U+FFFD
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.in), c.want) << c.in;
    EXPECT_EQ(latin1_to_utf8("\xFF\xFE\xC3"), "\xC3\xBF\xC3\xBE\xC3\x83");  // "ÿþÃ"
    EXPECT_EQ(latin1_to_utf8("GBR"), "GBR");
}
