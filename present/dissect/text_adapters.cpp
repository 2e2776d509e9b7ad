/*
 * Adapts the dissectors' span and state types to the DVB text decoder, the UTC time decoder, the
 * service descriptor reader and the name tables. Most functions forward a single call unchanged.
 * ReadService also turns the reader's result into views of the caller's descriptor bytes.
 */
#include "present/dissect/text_adapters.h"

#include "core/utf.h"
#include "present/names/names.h"
#include "present/text/dvb_text.h"
#include "present/text/service_descriptor.h"

namespace zentrio {

std::string DvbText(DissectTextState& state, std::span<const uint8_t> bytes, bool follow_language) {
    return DecodeDvbText(bytes.data(), bytes.size(), follow_language, state);
}

void SetLanguageCode(DissectTextState& state, std::span<const uint8_t> code) {
    std::string text;
    // Each code byte is appended as one character, so three bytes give a three-character code.
    for (uint8_t b : code) append_utf8(text, b);
    state.set_last_language_code(text);
}

DissectUtcTime DissectTime(uint16_t mjd, uint32_t bcd_time) {
    return DecodeUtcTime(mjd, bcd_time);
}

std::string Bcd(uint8_t byte) {
    return BcdDigits(byte);
}

int ReadService(std::span<const uint8_t> descriptor, DissectServiceInfo& out) {
    // The reader's record holds copies; `out` views into the descriptor instead.
    service_info info;
    const int result = ReadServiceDescriptor(descriptor.data(), descriptor.size(), info);
    // On any result but success, `out` is left as the caller passed it.
    if (result != kServiceDescriptorOk) return result;
    out.service_type = info.service_type;
    // Layout: tag, length, service_type, provider name length, provider name from byte 4, then the
    // service name length, then the service name. With a 3-byte provider name, the provider bytes
    // are 4 to 6, the service name length sits at 7, and the service name starts at 8.
    out.provider_name = descriptor.subspan(4, info.service_provider_name_length);
    out.service_name =
        descriptor.subspan(5 + size_t(info.service_provider_name_length), info.service_name_length);
    return result;
}

std::string StreamTypeText(uint8_t v) {
    return StreamTypeName(v);
}
std::string MpegDescriptorText(uint8_t v) {
    return MpegDescriptorName(v);
}
std::string DvbDescriptorText(uint8_t v) {
    return DvbDescriptorName(v);
}
std::string ServiceTypeText(uint8_t v) {
    return ServiceTypeName(v);
}
std::string AudioTypeText(uint8_t v) {
    return AudioTypeName(v);
}
std::string ExtensionDescriptorText(uint8_t v) {
    return ExtensionDescriptorName(v);
}
std::string LinkageTypeText(uint8_t v) {
    return LinkageTypeName(v);
}
std::string AitDescriptorText(uint8_t v) {
    return AitDescriptorName(v);
}
std::string ApplicationTypeText(uint16_t v) {
    return ApplicationTypeName(v);
}
std::string TransportProtocolText(uint16_t v) {
    return TransportProtocolName(v);
}
std::string ContentText(uint8_t v) {
    return ContentName(v);
}

}  // namespace zentrio
