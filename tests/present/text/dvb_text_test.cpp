/*
 * Pins down how DecodeDvbText turns a DVB text field into UTF-8 and how it reads and updates a
 * DvbTextState that is shared between calls. A leading selector byte picks a character set; text
 * without one follows the last language code or the charset an earlier field left behind.
 * VisibleText later strips the C1 controls the decoder keeps. Most tests start from a new state,
 * sometimes decode a one-character field first just to set current_charset, then check both the
 * returned text and the charset left in the state.
 */
#include "present/text/dvb_text.h"
#include "present/text/visible_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

using namespace zentrio;

namespace {

// The string_view's size, not a terminating zero, bounds the field, so literals given an explicit
// length keep their embedded 0x00 bytes.
std::string Decode(std::string_view bytes, bool follow_language, DvbTextState& state) {
    return DecodeDvbText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                         follow_language, state);
}

// Decodes with a throwaway state for cases where nothing should carry over between fields;
// follow_language defaults to true.
std::string Decode(std::string_view bytes, bool follow_language = true) {
    DvbTextState state;
    return Decode(bytes, follow_language, state);
}

// U+0080, the C1 control that ISO-8859 tables give byte 0x80.
#define C1_80 "\xC2\x80"

}  // namespace

// A null pointer with size zero and an empty field both give empty text, and neither sets a
// charset: current_charset of a new state stays empty.
TEST(DecodeDvbText, EmptyField) {
    DvbTextState state;
    EXPECT_EQ(DecodeDvbText(nullptr, 0, true, state), "");
    EXPECT_EQ(Decode(""), "");
    EXPECT_EQ(state.current_charset(), "");
}

// Each selector here names one charset and is not part of the text. For example, 0x03 followed by
// eight ISO-8859-7 bytes reads as an eight-letter Greek word and leaves ISO-8859-7 as
// current_charset.
TEST(DecodeDvbText, SelectorNamesTheCharacterSet) {
    struct Case {
        uint8_t selector;
        std::string_view bytes;
        const char* charset;
        const char* text;
    };
    const Case cases[] = {
        {0x01, "\x01\xBF\xE0\xD8\xD2\xD5\xE2", "ISO-8859-5", "Привет"},
        {0x02, "\x02\xE5\xD1\xCD\xC8\xC7", "ISO-8859-6", "مرحبا"},
        {0x03, "\x03\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1", "ISO-8859-7", "Καλημέρα"},
        {0x04, "\x04\xF9\xEC\xE5\xED", "ISO-8859-8", "שלום"},
        {0x05,
         "\x05\xDDstanbul'da \xFE"
         "eker",
         "ISO-8859-9", "İstanbul'da şeker"},
        {0x06, "\x06\xA3irts \xA6\xB2ni\xF1\xBA", "ISO-8859-10", "Ģirts Ķēniņš"},
        {0x07, "\x07\xCA\xC7\xD1\xCA\xB4\xD5", "ISO-8859-11", "สวัสดี"},
        {0x09, "\x09Za\xFD\xF3\xF9\xE3 g\xE6\xFAl\xE0 ja\xEA\xF1", "ISO-8859-13",
         "Zażółć gęślą jaźń"},
        {0x0A,
         "\x0A"
         "Cymraeg \xF0 \xFE",
         "ISO-8859-14", "Cymraeg ŵ ŷ"},
        {0x0B, "\x0B\xA4 \xBCuvre", "ISO-8859-15", "€ Œuvre"},
        // Two-byte code points, big-endian.
        {0x11, std::string_view("\x11\x04\x1F\x04\x40\x00!", 7), "UCS-2BE", "Пр!"},
        {0x12, "\x12\xC7\xD1\xB1\xDB", "EUC-KR", "한글"},
        {0x13, "\x13\xD6\xD0\xCE\xC4", "GB2312", "中文"},
        // The Big5 subset of ISO/IEC 10646, as code points.
        {0x14, "\x14\x81\xFA\x70\x63", "UCS-2BE", "臺灣"},
        {0x15, "\x15\xC5\xBC\xC3\xB3\xC5\x82w \xE2\x82\xAC", "UTF-8", "żółw €"},
    };
    // A new state per case, so the charset checked is the one this field set and not a leftover
    // from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        DvbTextState state;
        EXPECT_EQ(Decode(c.bytes, true, state), c.text);
        EXPECT_EQ(state.current_charset(), c.charset);
    }
}

// Selectors without a table read the rest of the field with the system code page, where 0x80 gives
// the euro sign, 0xE9 gives é and 0x9C gives œ.
TEST(DecodeDvbText, SelectorsWithoutATableUseTheSystemCodePage) {
    const uint8_t selectors[] = {0x00, 0x08, 0x0C, 0x0D, 0x0E, 0x0F, 0x16, 0x17,
                                 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E};
    for (uint8_t selector : selectors) {
        SCOPED_TRACE(selector);
        DvbTextState state;
        Decode("\x05x", true, state);  // a charset from before must survive
        std::string bytes(1, static_cast<char>(selector));
        bytes += "\x80 caf\xE9 \x9C";
        EXPECT_EQ(Decode(bytes, true, state), "€ café œ");
        // ISO-8859-9 comes from the earlier 0x05 field: these selectors leave current_charset
        // untouched.
        EXPECT_EQ(state.current_charset(), "ISO-8859-9");
    }
}

// After selector 0x10, a zero second byte lets the third pick an ISO-8859 part. Named parts turn
// byte 0x80 into the C1 control U+0080. Parts 0x00, 0x0C, 0x10 and 0xFF have no table: they fall
// back to the system code page and keep the earlier charset.
TEST(DecodeDvbText, Selector10WithEachThirdByte) {
    struct Case {
        uint8_t part;
        const char* charset;  // nullptr: system code page, charset unchanged
        const char* text;
    };
    const Case cases[] = {
        {0x00, nullptr, "€¤æ"},
        {0x01, "ISO-8859-1", C1_80 "¤æ"},
        {0x02, "ISO-8859-2", C1_80 "¤ć"},
        {0x03, "ISO-8859-3", C1_80 "¤ĉ"},
        {0x04, "ISO-8859-4", C1_80 "¤æ"},
        {0x05, "ISO-8859-5", C1_80 "Єц"},
        {0x06, "ISO-8859-6", C1_80 "¤ن"},
        {0x07, "ISO-8859-7", C1_80 "€ζ"},
        {0x08, "ISO-8859-8", C1_80 "¤ז"},
        {0x09, "ISO-8859-9", C1_80 "¤æ"},
        {0x0A, "ISO-8859-10", C1_80 "Īæ"},
        {0x0B, "ISO-8859-11", C1_80 "คๆ"},
        {0x0C, nullptr, "€¤æ"},
        {0x0D, "ISO-8859-13", C1_80 "¤ę"},
        {0x0E, "ISO-8859-14", C1_80 "Ċæ"},
        {0x0F, "ISO-8859-15", C1_80 "€æ"},
        {0x10, nullptr, "€¤æ"},
        {0xFF, nullptr, "€¤æ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        DvbTextState state;
        // Sets current_charset to UTF-8 first, so the nullptr cases can show that the charset
        // survives.
        Decode("\x15x", true, state);
        std::string bytes("\x10\x00", 2);
        bytes += static_cast<char>(c.part);
        // Three probe bytes. 0x80 tells a named table (a C1 control) from the system code page
        // (€), while 0xA4 and 0xE6 differ between the ISO-8859 parts.
        bytes += "\x80\xA4\xE6";
        EXPECT_EQ(Decode(bytes, true, state), c.text);
        EXPECT_EQ(state.current_charset(), c.charset ? c.charset : "UTF-8");
    }
}

TEST(DecodeDvbText, Selector10WithNonZeroSecondByteUsesTheDefaultName) {
    DvbTextState state;
    Decode("\x05x", true, state);
    // The text starts at the third byte; the empty name reads the system code page.
    EXPECT_EQ(Decode("\x10\x01\x80 Caf\xE9", true, state), "€ Café");
    // Unlike the tableless selectors above, this path clears the earlier ISO-8859-9 instead of
    // keeping it.
    EXPECT_EQ(state.current_charset(), "");
}

// Selector 0x1F does not decode its bytes: the result describes encoding_type_id, the byte after
// the selector. 0x01 and 0x04 get the BBC label, the other ids shown get their decimal and hex
// form, and a field that ends before the id gives empty text. Every case leaves the charset empty.
TEST(DecodeDvbText, Selector1FDescribesTheEncoding) {
    struct Case {
        std::string_view bytes;
        const char* text;
    };
    const Case cases[] = {
        {"\x1F\x01\x41\x42", "BBC encoding (0x1F, 0x01)"},
        {"\x1F\x04", "BBC encoding (0x1F, 0x04)"},
        {std::string_view("\x1F\x00\x41", 3), "0x1F, encoding_type_id = 0 [0x0]"},
        {"\x1F\x05", "0x1F, encoding_type_id = 5 [0x5]"},
        {"\x1F\x07\xFF\xFF", "0x1F, encoding_type_id = 7 [0x7]"},
        {"\x1F\xAB", "0x1F, encoding_type_id = 171 [0xAB]"},
        {"\x1F", ""},  // cut before encoding_type_id
    };
    for (const Case& c : cases) {
        DvbTextState state;
        EXPECT_EQ(Decode(c.bytes, true, state), c.text);
        EXPECT_EQ(state.current_charset(), "");
    }
}

// Fields whose text after the selector is blank or absent give empty text. Blank means spaces
// here, plus line feed and carriage return in the 0x03 case. current_charset stays at the
// ISO-8859-15 set by the 0x0B field decoded first.
TEST(DecodeDvbText, NamedSelectorWithBlankTextIsEmptyAndKeepsTheCharset) {
    const std::string_view fields[] = {
        "\x15   ",
        "\x05",
        "\x03 \x0A\x0D ",
        std::string_view("\x11\x00\x20\x00\x20", 5),
        std::string_view("\x10\x00\x02  ", 5),
    };
    for (std::string_view field : fields) {
        DvbTextState state;
        Decode(
            "\x0B"
            "a",
            true, state);
        EXPECT_EQ(Decode(field, true, state), "");
        EXPECT_EQ(state.current_charset(), "ISO-8859-15");
    }
}

// With follow_language false, a selector-less field is read as ISO-8859-1 even with "ger" set and
// ISO-8859-9 left from before, and ISO-8859-1 is stored. So 0xA4 gives ¤ where ISO-8859-15 would
// give €.
TEST(DecodeDvbText, SelectorLessWithoutFollowLanguageIsLatin1) {
    DvbTextState state;
    state.set_last_language_code("ger");
    Decode("\x05x", true, state);
    EXPECT_EQ(Decode("Preis \xA4 \x80", false, state), "Preis ¤ " C1_80);
    EXPECT_EQ(state.current_charset(), "ISO-8859-1");
}

// With follow_language true, the language code decides how a selector-less field reads. In the
// probe field, 0xA4 gives € under ISO-8859-15 and ¤ under ISO-8859-1 or ISO-8859-9, and 0x80 gives
// € only under the system code page. "GER" and "Spa" show that the language match ignores case.
TEST(DecodeDvbText, SelectorLessFollowsTheLanguageCode) {
    struct Case {
        const char* language;
        const char* earlier;  // a field decoded before, setting the charset
        const char* text;     // of "Preis \xA4 \x80"
        const char* charset_after;
    };
    const Case cases[] = {
        {"ger", "", "Preis € " C1_80, "ISO-8859-15"},
        {"GER", "\x05x", "Preis € " C1_80, "ISO-8859-15"},
        {"fre", "", "Preis € " C1_80, "ISO-8859-15"},
        {"Spa", "", "Preis € " C1_80, "ISO-8859-15"},
        {"eng", "\x0Bx", "Preis ¤ " C1_80, "ISO-8859-1"},
        // Any other language keeps the character set of the field before ...
        {"pol", "\x05x", "Preis ¤ " C1_80, "ISO-8859-9"},
        {"hun", "\x0Bx", "Preis € " C1_80, "ISO-8859-15"},
        // ... and with none before, iconv's default: the system code page.
        {"pol", "", "Preis ¤ €", ""},
        // No language code: the charset before, or ISO-8859-1 when there is none.
        {"", "\x05x", "Preis ¤ " C1_80, "ISO-8859-9"},
        {"", "", "Preis ¤ " C1_80, "ISO-8859-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " after " + c.earlier);
        DvbTextState state;
        // The empty field is a no-op, so cases with an empty earlier field start with no charset.
        Decode(c.earlier, true, state);
        state.set_last_language_code(c.language);
        // The setter stores the code as given; "GER" reads back unchanged.
        EXPECT_EQ(state.last_language_code(), c.language);
        EXPECT_EQ(Decode("Preis \xA4 \x80", true, state), c.text);
        EXPECT_EQ(state.current_charset(), c.charset_after);
    }
}

// A charset set by a selector stays in the state, so a later field with no selector and no
// language code is read with it: 0xDD becomes İ under ISO-8859-9.
TEST(DecodeDvbText, CharsetOfAnEarlierFieldReadsALaterSelectorLessName) {
    DvbTextState state;
    EXPECT_EQ(Decode("\x05\xC7orba", true, state), "Çorba");
    EXPECT_EQ(Decode("\xDD"
                     "stanbul",
                     true, state),
              "İstanbul");
    EXPECT_EQ(state.current_charset(), "ISO-8859-9");
}

// Selector-less text made only of spaces decodes to empty. A DEL byte is not blank, so that field
// comes back whole, leading space included, and ISO-8859-1 is stored.
TEST(DecodeDvbText, SelectorLessBlankFieldIsEmpty) {
    DvbTextState state;
    EXPECT_EQ(Decode("   ", false, state), "");
    EXPECT_EQ(Decode(" \x7F", false, state), " \x7F");  // DEL is not trimmed
    EXPECT_EQ(state.current_charset(), "ISO-8859-1");
}

// A field that opens with one of the control bytes 0x80, 0x86 or 0x90 loses that byte, and a last
// byte of the same kind is dropped too. The rest is read with the system code page, and no charset
// is set. For example, 0x80 0x80 0x20 0x80 0x90 keeps only the inner three bytes, giving "€ €".
TEST(DecodeDvbText, LeadingControlCodeIsDroppedWithItsPartner) {
    struct Case {
        std::string_view bytes;
        const char* text;
    };
    const Case cases[] = {
        {"\x86"
         "Caf\xE9\x87",
         "Café"},
        {"\x86"
         "Caf\xE9",
         "Café"},
        {"\x80\x80 \x80\x90", "€ €"},  // inner codes are text in the code page
        {"\x90"
         "A\x81",
         "A"},
        {"\x86", ""},
        {"\x86\x87", ""},
        {"\x86"
         "A\x91",
         "A‘"},  // 0x91 does not close
    };
    for (const Case& c : cases) {
        DvbTextState state;
        EXPECT_EQ(Decode(c.bytes, true, state), c.text);
        EXPECT_EQ(state.current_charset(), "");
    }
    // 0x91 and above do not open one: the field is read as selector-less text.
    EXPECT_EQ(Decode("\x91x", false), "\xC2\x91x");
}

// Control bytes after the start stay in the text as C1 characters, written as 0xC2 followed by the
// byte. This holds both after a selector and in selector-less ISO-8859-1 text; removing them is
// left to VisibleText.
TEST(DecodeDvbText, ControlCodesInsideTheTextBecomeC1Characters) {
    EXPECT_EQ(Decode("\x05"
                     "A\x8A"
                     "B\x86"
                     "C\x87"),
              "A\xC2\x8A"
              "B\xC2\x86"
              "C\xC2\x87");
    EXPECT_EQ(Decode("Line\x8Anext", false), "Line\xC2\x8Anext");
}

TEST(DecodeDvbText, SystemCodePageKeepsItsUndefinedBytes) {
    // Windows-1252 has no characters at 0x81, 0x8D, 0x8F, 0x90 and 0x9D; they
    // stay as the control of the same value instead of ending the text.
    EXPECT_EQ(Decode(std::string_view("\x00"
                                      "a\x81\x8D\x8F\x90\x9D"
                                      "b",
                                      8)),
              "a\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"
              "b");
}

// Decoding stops at the first sequence the charset cannot convert and returns what came before.
// Examples: cut or invalid UTF-8, a surrogate, an odd UCS-2 byte count, a byte undefined in
// ISO-8859-7, or a cut multibyte character. A 0x10 selector without both extra bytes, or with
// nothing after them, gives empty text.
TEST(DecodeDvbText, InvalidOrCutSequencesEndTheText) {
    struct Case {
        std::string_view bytes;
        const char* text;
    };
    const Case cases[] = {
        {"\x15"
         "ab\xC3",
         "ab"},  // cut UTF-8
        {"\x15"
         "a\xFF"
         "b",
         "a"},  // invalid UTF-8
        {"\x15"
         "a\xED\xA0\x80"
         "b",
         "a"},                                                       // UTF-8 surrogate
        {std::string_view("\x11\x00\x41\x00", 4), "A"},              // odd UCS-2
        {std::string_view("\x11\x00\x41\xD8\x00\x00\x42", 7), "A"},  // UCS-2 surrogate
        {"\x03"
         "A\xAE"
         "B",
         "A"},                                  // undefined in 8859-7
        {"\x12\xC7\xD1\xC7", "한"},             // cut EUC-KR
        {"\x13\xD6", ""},                       // cut GB2312
        {std::string_view("\x10\x00", 2), ""},  // cut 0x10 table id
        {"\x10", ""},
        {"\x10\x01", ""},
        {std::string_view("\x10\x00\x02", 3), ""},
    };
    for (const Case& c : cases) {
        // PrintToString escapes the bytes, so a failing case names its field even when the field
        // holds zeros.
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(Decode(c.bytes), c.text);
    }
}

// The cap counts UTF-16 units, not bytes: 300 ASCII letters give 256, and emoji, two units each,
// stop after 128. The second input joins two runs of 100 behind one selector, 200 emoji in one
// field, so the cap and not the end of the field decides where the text stops.
TEST(DecodeDvbText, OutputStopsAt256Utf16Units) {
    const std::string longer(300, 'a');
    EXPECT_EQ(Decode(longer, false), std::string(256, 'a'));
    std::string utf8 = "\x15";
    for (int i = 0; i < 100; ++i) utf8 += "\xF0\x9F\x98\x80";  // two units each
    std::string expected;
    for (int i = 0; i < 128; ++i) expected += "\xF0\x9F\x98\x80";
    EXPECT_EQ(Decode(utf8 + utf8.substr(1)), expected);
}

// Each call starts its converter afresh. The UTF-8 sequence cut at the end of the first field is
// not completed by the 0xAC that opens the second; that byte is invalid on its own and ends the
// second text at once. The third field then decodes normally.
TEST(DecodeDvbText, RepeatedCallsDoNotCarryConverterState) {
    DvbTextState state;
    EXPECT_EQ(Decode("\x15"
                     "ab\xE2\x82",
                     true, state),
              "ab");
    EXPECT_EQ(Decode("\x15\xAC"
                     "cd",
                     true, state),
              "");
    EXPECT_EQ(Decode("\x15"
                     "ef",
                     true, state),
              "ef");
}

TEST(DecodeDvbText, TwoThreadsShareOneState) {
    // The decoder thread and the main thread both decode through one state;
    // fields with a selector read the same whatever runs in between.
    DvbTextState state;
    // Each thread flips the language code between calls to disturb the shared state. Both fields
    // carry a selector, so the expected text must not depend on that. Each thread writes only its
    // own flag.
    const auto work = [&state](std::string_view field, const char* text, bool* good) {
        for (int i = 0; i < 2000; ++i) {
            if (Decode(field, true, state) != text) *good = false;
            state.set_last_language_code(i % 2 ? "ger" : "eng");
        }
    };
    bool good_a = true;
    bool good_b = true;
    std::thread a(work, "\x05\xDDstanbul", "İstanbul", &good_a);
    std::thread b(work, "\x03\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1", "Καλημέρα", &good_b);
    a.join();
    b.join();
    EXPECT_TRUE(good_a);
    EXPECT_TRUE(good_b);
}

// VisibleText drops the 0x86 and 0x87 controls and turns the 0x8A line feed into a space. Other
// characters, including the no-break space, and a cut sequence are kept as they are.
TEST(VisibleText, ControlCodesLeaveOneLineText) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"\u0086Loup\u0087 de mer", "Loup de mer"},
        {"Ligne 1\u008ALigne 2", "Ligne 1 Ligne 2"},
        {"Caf\u00e9 \u00a0ok", "Caf\u00e9 \u00a0ok"},  // 0xC2 0xA0 is a character, not a control
        {"plain", "plain"},
        {"\xC2", "\xC2"},  // a cut sequence is kept as it is
    };
    for (const Case& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.in;
}
