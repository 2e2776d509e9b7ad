/*
 * Runs CharsetConverter::to_utf16 on known and unknown charsets and checks how invalid bytes and
 * the output limit in UTF-16 units shape the result, comparing through UTF-8.
 */
#include "present/text/charset_converter.h"

#include <gtest/gtest.h>

#include <string>

#include "core/utf.h"

using namespace zentrio;

namespace {

using OnInvalid = CharsetConverter::OnInvalid;

// Expects the conversion to succeed and returns it as UTF-8; defaults are OnInvalid::Stop and a
// 256-unit limit.
std::string Convert(CharsetConverter& c, std::string_view charset, std::string_view bytes,
                    OnInvalid on_invalid = OnInvalid::Stop, size_t max_units = 256) {
    std::u16string out;
    EXPECT_TRUE(c.to_utf16(charset, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                           on_invalid, max_units, out));
    return utf16_to_utf8(out);
}

}  // namespace

TEST(CharsetConverter, UnknownCharsetIsRefusedEveryTime) {
    CharsetConverter c;
    std::u16string out = u"x";
    const uint8_t byte = 'a';
    EXPECT_FALSE(c.to_utf16("NO-SUCH-CHARSET", &byte, 1, OnInvalid::Stop, 256, out));
    EXPECT_FALSE(c.to_utf16("NO-SUCH-CHARSET", &byte, 1, OnInvalid::Stop, 256, out));
    // Refused conversions leave out as it was.
    EXPECT_EQ(out, u"x");
}

TEST(CharsetConverter, InvalidBytesStopOrKeepTheirValue) {
    CharsetConverter c;
    // The literal is split so the b is not read as part of the \x81 hex escape; 0x81 is undefined
    // in Windows-1252, so Stop keeps only "a", while KeepByteValue yields U+0081 and goes on.
    EXPECT_EQ(Convert(c, "WINDOWS-1252",
                      "a\x81"
                      "b"),
              "a");
    EXPECT_EQ(Convert(c, "WINDOWS-1252",
                      "a\x81"
                      "b\x80",
                      OnInvalid::KeepByteValue),
              "a\xC2\x81"
              "b€");
}

TEST(CharsetConverter, OutputIsCutAtTheLimit) {
    CharsetConverter c;
    EXPECT_EQ(Convert(c, "ISO-8859-1", "abcdef", OnInvalid::Stop, 4), "abcd");
    // The limit counts output units: two kept bytes give two U+0081, and a zero limit still
    // succeeds with empty output.
    EXPECT_EQ(Convert(c, "WINDOWS-1252", "\x81\x81\x81", OnInvalid::KeepByteValue, 2),
              "\xC2\x81\xC2\x81");
    EXPECT_EQ(Convert(c, "ISO-8859-1", "abc", OnInvalid::Stop, 0), "");
}

TEST(CharsetConverter, ADescriptorIsReusedAcrossCalls) {
    CharsetConverter c;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Convert(c, "UTF-8", "\xC3\xA9t\xC3\xA9"), "été");
}
