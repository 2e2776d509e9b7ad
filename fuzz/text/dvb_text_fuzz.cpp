// DVB text fields in sequence through one state, as the decoder meets them:
// each field is [flags][length][bytes]; flags bit 0 is follow_language and
// bits 1-3 pick the language code set before it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/utf.h"
#include "present/text/dvb_text.h"

namespace {

constexpr std::string_view kLanguages[] = {"", "ger", "eng", "fre", "pol", "SPA", "gre", "x"};

void Check(const std::string& text) {
    // Valid UTF-8 survives a round trip; the decoder's limit is 256 code units.
    if (zentrio::utf16_to_utf8(zentrio::utf8_to_utf16(text)) != text) __builtin_trap();
    if (zentrio::utf8_to_utf16(text).size() > 256) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zentrio::DvbTextState state;
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t flags = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) length = size - at;
        state.set_last_language_code(kLanguages[(flags >> 1) & 7]);
        Check(zentrio::DecodeDvbText(data + at, length, (flags & 1) != 0, state));
        at += length;
    }
    return 0;
}
