/*
 * Converts between UTF-8, UTF-16 and Latin-1, putting U+FFFD where input cannot be encoded.
 * next_code_point decodes one UTF-8 sequence and rejects truncated, overlong, surrogate and
 * out-of-range ones. valid_utf8 and utf8_to_utf16 step forward by the length it reports.
 */
#include "core/utf.h"

namespace zentrio {

void append_utf8(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF have no UTF-8 form.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

// The code point of the sequence at s[i] and its length; U+FFFD and 1 for a
// byte that begins no valid sequence.
char32_t next_code_point(std::string_view s, size_t i, size_t& len) {
    const auto c = static_cast<unsigned char>(s[i]);
    len = 1;
    if (c < 0x80) return c;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
    } else {
        return 0xFFFD;
    }
    bool good = i + len <= s.size();
    // 0x7F >> len keeps 5, 4 or 3 payload bits of the lead byte for lengths 2, 3 and 4.
    char32_t v = c & (0x7F >> len);
    for (size_t k = 1; good && k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) good = false;
        v = (v << 6) | (cc & 0x3F);
    }
    // kMin rejects overlong forms: C0 80 decodes to 0, which is below kMin[2] = 0x80.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (good && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) return v;
    // Only the lead byte is consumed, so the following bytes are decoded afresh. A truncated E2 82
    // gives two U+FFFD.
    len = 1;
    return 0xFFFD;
}

}  // namespace

std::string valid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t len = 0;
    for (size_t i = 0; i < s.size(); i += len) {
        const char32_t cp = next_code_point(s, i, len);
        // A genuine U+FFFD in the input has length 3 and is copied as it is; only invalid bytes
        // are replaced.
        if (cp == 0xFFFD && len == 1) {
            append_utf8(out, cp);
        } else {
            out.append(s.substr(i, len));
        }
    }
    return out;
}

std::string latin1_to_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

std::u16string utf8_to_utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        size_t len = 1;
        char32_t cp = next_code_point(s, i, len);
        i += len;
        // Example: U+1F600 minus 0x10000 is 0xF600, which gives D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // An unpaired surrogate reaches append_utf8 on its own and becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace zentrio
