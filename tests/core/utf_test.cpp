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
