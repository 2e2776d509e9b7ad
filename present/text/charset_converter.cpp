#include "present/text/charset_converter.h"

#include <cerrno>
#include <vector>

namespace zentrio {

namespace {

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

}  // namespace

CharsetConverter::~CharsetConverter() {
    for (auto& [name, cd] : descriptors_) {
        if (cd != kNoDescriptor) iconv_close(cd);
    }
}

iconv_t CharsetConverter::descriptor(std::string_view charset) {
    auto it = descriptors_.find(charset);
    if (it == descriptors_.end()) {
        const std::string name(charset);
        it = descriptors_.emplace(name, iconv_open("UTF-16LE", name.c_str())).first;
    }
    return it->second;
}

bool CharsetConverter::to_utf16(std::string_view charset, const uint8_t* bytes, size_t length,
                                OnInvalid on_invalid, size_t max_units, std::u16string& out) {
    const iconv_t cd = descriptor(charset);
    if (cd == kNoDescriptor) return false;
    if (max_units == 0 || length == 0) return true;  // iconv refuses an empty buffer
    // A cached descriptor may hold shift state left by an earlier, cut-off input.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    std::vector<char> buffer(max_units * 2);
    // iconv's interface is not const-correct; it never writes through inbuf.
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    size_t in_left = length;
    char* out_pos = buffer.data();
    size_t out_left = buffer.size();
    while (in_left > 0) {
        if (iconv(cd, &in, &in_left, &out_pos, &out_left) != static_cast<size_t>(-1)) break;
        // E2BIG: the buffer is full; EINVAL: the input ends inside a sequence.
        if (errno != EILSEQ || on_invalid == OnInvalid::Stop || out_left < 2) break;
        // Like the Windows code pages, a byte without a character keeps its value.
        *out_pos++ = *in++;
        *out_pos++ = 0;
        out_left -= 2;
        --in_left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }

    const size_t produced = (buffer.size() - out_left) / 2;
    out.reserve(out.size() + produced);
    for (size_t i = 0; i < produced; ++i) {
        const auto lo = static_cast<uint8_t>(buffer[2 * i]);
        const auto hi = static_cast<uint8_t>(buffer[2 * i + 1]);
        out.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return true;
}

}  // namespace zentrio
