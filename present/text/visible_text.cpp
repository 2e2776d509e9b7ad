#include "present/text/visible_text.h"

namespace zentrio {

std::string VisibleText(std::string_view utf8) {
    // C1 controls are 0xC2 0x80..0x9F in UTF-8; nothing else starts with 0xC2 0x8x/0x9x.
    if (utf8.find('\xC2') == std::string_view::npos) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
        if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            if (next == 0x8A) out += ' ';
            ++i;
            continue;
        }
        out += char(c);
    }
    return out;
}

}  // namespace zentrio
