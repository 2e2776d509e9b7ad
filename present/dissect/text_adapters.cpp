#include "present/dissect/text_adapters.h"

#include "core/utf.h"

// Stand-ins until the text and name modules are wired in here.

namespace zentrio {

namespace {

std::string Latin1(std::span<const uint8_t> bytes) {
    std::string s;
    for (uint8_t b : bytes) append_utf8(s, b);
    return s;
}

}  // namespace

std::string DvbText(DissectTextState&, std::span<const uint8_t> bytes, bool) {
    if (!bytes.empty() && bytes[0] < 0x20) bytes = bytes.subspan(1);
    return Latin1(bytes);
}

void SetLanguageCode(DissectTextState& state, std::span<const uint8_t> code) {
    state.last_language_code = Latin1(code);
}

DissectUtcTime UtcTime(uint16_t mjd, uint32_t bcd_time) {
    DissectUtcTime t;
    const int yp = static_cast<int>((mjd - 15078.2) / 365.25);
    const int mp = static_cast<int>((mjd - 14956.1 - static_cast<int>(yp * 365.25)) / 30.6001);
    t.day = static_cast<unsigned>(mjd - 14956 - static_cast<int>(yp * 365.25) -
                                  static_cast<int>(mp * 30.6001));
    const int k = mp > 13 ? 1 : 0;
    t.year = static_cast<unsigned>(1900 + yp + k);
    t.month = static_cast<unsigned>(mp - 1 - 12 * k);
    auto digits = [](uint32_t b) { return ((b >> 4) & 0xF) * 10 + (b & 0xF); };
    t.hour = digits(bcd_time >> 16);
    t.minute = digits(bcd_time >> 8);
    t.second = digits(bcd_time);
    return t;
}

std::string Bcd(uint8_t byte) {
    return {static_cast<char>('0' + (byte >> 4)), static_cast<char>('0' + (byte & 0xF))};
}

int ReadService(std::span<const uint8_t> d, DissectServiceInfo& out) {
    if (d.empty()) return 1;
    if (d[0] != 0x48) return 2;
    if (d.size() < 2 || d[1] < 3) return 3;
    const size_t len = d[1];
    if (d.size() < 2 + len) return 4;
    const size_t provider_len = d[3];
    if (len < provider_len + 3) return 5;
    const size_t name_len = d[4 + provider_len];
    if (len < provider_len + name_len + 3) return 5;
    out.service_type = d[2];
    out.provider_name = d.subspan(4, provider_len);
    out.service_name = d.subspan(5 + provider_len, name_len);
    return 0;
}

std::string StreamTypeText(uint8_t) { return {}; }
std::string MpegDescriptorText(uint8_t) { return {}; }
std::string DvbDescriptorText(uint8_t) { return {}; }
std::string ServiceTypeText(uint8_t) { return {}; }
std::string AudioTypeText(uint8_t) { return {}; }
std::string ExtensionDescriptorText(uint8_t) { return {}; }
std::string LinkageTypeText(uint8_t) { return {}; }
std::string AitDescriptorText(uint8_t) { return {}; }
std::string ApplicationTypeText(uint16_t) { return {}; }
std::string TransportProtocolText(uint16_t) { return {}; }
std::string ContentText(uint8_t) { return {}; }

}  // namespace zentrio
