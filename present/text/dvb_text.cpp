#include "present/text/dvb_text.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/utf.h"

namespace zentrio {

namespace {

// The decoded text never exceeds 256 UTF-16 code units (a 255-byte field
// never needs more); longer output is dropped.
constexpr size_t kMaxUnits = 256;

// The 8-bit code page of the machine the program was made for, used where a
// field gives no usable table.
constexpr std::string_view kSystemCodePage = "WINDOWS-1252";

// Character set per selector byte 0x00 to 0x1F; nullptr means the system code
// page. 0x10 and 0x1F are read further below. The names are those glibc's
// iconv knows: UCS-2 is read big-endian as broadcast; the Korean and Chinese
// sets arrive in their EUC byte form; 0x14 is the Big5 subset of ISO/IEC 10646,
// sent as two-byte code points (as Taiwanese multiplexes do).
constexpr std::array<const char*, 0x20> kSelectorCharsets = {
    nullptr,      "ISO-8859-5",  "ISO-8859-6",  "ISO-8859-7",   // 0x00
    "ISO-8859-8", "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11",  // 0x04
    nullptr,      "ISO-8859-13", "ISO-8859-14", "ISO-8859-15",  // 0x08
    nullptr,      nullptr,       nullptr,       nullptr,        // 0x0C
    nullptr,      "UCS-2BE",     "EUC-KR",      "GB2312",       // 0x10
    "UCS-2BE",    "UTF-8",       nullptr,       nullptr,        // 0x14
    nullptr,      nullptr,       nullptr,       nullptr,        // 0x18
    nullptr,      nullptr,       nullptr,       nullptr,        // 0x1C
};

// Language codes that choose the character set of selector-less strings.
struct LanguageCharset {
    std::string_view language;
    std::string_view charset;
};
constexpr std::array<LanguageCharset, 4> kLanguageCharsets = {{
    {"ger", "ISO-8859-15"},
    {"fre", "ISO-8859-15"},
    {"spa", "ISO-8859-15"},
    {"eng", "ISO-8859-1"},
}};

constexpr std::string_view kDefaultCharset = "ISO-8859-1";

// How the part after the selector is read.
struct Selection {
    enum class Kind { Named, SystemCodePage, Empty } kind;
    std::string charset;  // for Named; may be empty (iconv's default)
    size_t start = 0;
};

bool IsLeadingControl(uint8_t b) {
    return b >= 0x80 && b <= 0x90;
}

// Spaces and control characters only (what trimming would remove entirely).
bool IsBlank(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] > 0x20) return false;
    }
    return true;
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

Selection SelectBySelector(const uint8_t* bytes, size_t length) {
    const uint8_t selector = bytes[0];
    if (selector != 0x10) {
        if (const char* name = kSelectorCharsets[selector]) {
            return {Selection::Kind::Named, name, 1};
        }
        return {Selection::Kind::SystemCodePage, {}, 1};
    }
    // 0x10 needs its two table bytes; a field cut before them has no text.
    if (length < 3) return {Selection::Kind::Empty, {}, length};
    if (bytes[1] != 0) return {Selection::Kind::Named, std::string(), 2};
    const unsigned part = bytes[2];
    if ((part >= 1 && part <= 11) || (part >= 13 && part <= 15)) {
        return {Selection::Kind::Named, "ISO-8859-" + std::to_string(part), 3};
    }
    return {Selection::Kind::SystemCodePage, {}, 3};
}

// The text of selector 0x1F: what the encoding is, not the text itself.
std::string EncodingTypeText(const uint8_t* bytes, size_t length) {
    if (length < 2) return {};
    const unsigned e = bytes[1];
    char text[64];
    if (e >= 1 && e <= 4) {
        std::snprintf(text, sizeof text, "BBC encoding (0x1F, 0x%02X)", e);
    } else {
        std::snprintf(text, sizeof text, "0x1F, encoding_type_id = %u [0x%X]", e, e);
    }
    return text;
}

std::string ToUtf8(std::u16string units) {
    // A surrogate pair cut by the length limit would only print as U+FFFD.
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
    return utf16_to_utf8(units);
}

}  // namespace

std::string DecodeDvbText(const uint8_t* bytes, size_t length, bool follow_language,
                          DvbTextState& state) {
    if (bytes == nullptr || length == 0) return {};
    if (bytes[0] == 0x1F) return EncodingTypeText(bytes, length);

    std::lock_guard lock(state.mutex_);
    CharsetConverter& converter = state.converter_;
    std::u16string units;
    const auto system_code_page = [&](const uint8_t* text, size_t count) {
        converter.to_utf16(kSystemCodePage, text, count, CharsetConverter::OnInvalid::KeepByteValue,
                           kMaxUnits, units);
    };
    // Reads `text` in the current character set; a set iconv cannot open falls
    // back to the system code page. The empty name is iconv's default, which
    // on the program's home platform is the system code page; it is spelled
    // out so the result does not follow the process locale.
    const auto convert = [&](const uint8_t* text, size_t count) {
        const std::string& charset = state.current_charset_;
        const std::string_view name = charset.empty() ? kSystemCodePage : charset;
        if (!converter.to_utf16(name, text, count, CharsetConverter::OnInvalid::Stop, kMaxUnits,
                                units)) {
            system_code_page(text, count);
        }
    };

    const uint8_t first = bytes[0];
    if (first >= 0x20) {
        if (IsLeadingControl(first)) {
            // A field opened (and maybe closed) by an emphasis-style control
            // code: the codes go, the rest is read in the system code page.
            size_t end = length;
            if (end > 1 && IsLeadingControl(bytes[end - 1])) --end;
            system_code_page(bytes + 1, end - 1);
            return ToUtf8(std::move(units));
        }
        if (IsBlank(bytes, length)) return {};
        if (!follow_language) {
            state.current_charset_ = kDefaultCharset;
        } else if (!state.last_language_code_.empty()) {
            const std::string language = AsciiLower(state.last_language_code_);
            for (const LanguageCharset& lc : kLanguageCharsets) {
                if (language == lc.language) state.current_charset_ = lc.charset;
            }
        } else if (state.current_charset_.empty()) {
            state.current_charset_ = kDefaultCharset;
        }
        convert(bytes, length);
        return ToUtf8(std::move(units));
    }

    const Selection selection = SelectBySelector(bytes, length);
    const uint8_t* text = bytes + selection.start;
    const size_t count = length - selection.start;
    switch (selection.kind) {
        case Selection::Kind::Empty:
            return {};
        case Selection::Kind::SystemCodePage:
            system_code_page(text, count);
            break;
        case Selection::Kind::Named:
            if (IsBlank(text, count)) return {};
            state.current_charset_ = selection.charset;
            convert(text, count);
            break;
    }
    return ToUtf8(std::move(units));
}

}  // namespace zentrio
