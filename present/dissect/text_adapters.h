#pragma once
// The dissections reach DVB text decoding, time conversion and the name
// tables only through these functions.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "present/text/dvb_text_state.h"
#include "present/text/dvb_time.h"

namespace zentrio {

// Character set and language code remembered between text fields.
using DissectTextState = DvbTextState;
using DissectUtcTime = UtcTime;

struct DissectServiceInfo {
    uint8_t service_type = 0;
    std::span<const uint8_t> provider_name;
    std::span<const uint8_t> service_name;
};

std::string DvbText(DissectTextState& state, std::span<const uint8_t> bytes, bool follow_language);
// Three code bytes taken as characters become the last language code.
void SetLanguageCode(DissectTextState& state, std::span<const uint8_t> code);
DissectUtcTime DissectTime(uint16_t mjd, uint32_t bcd_time);
std::string Bcd(uint8_t byte);
// Whole descriptor (tag, length, payload); 0 on success as the text reader.
int ReadService(std::span<const uint8_t> descriptor, DissectServiceInfo& out);

std::string StreamTypeText(uint8_t stream_type);
std::string MpegDescriptorText(uint8_t tag);
std::string DvbDescriptorText(uint8_t tag);
std::string ServiceTypeText(uint8_t service_type);
std::string AudioTypeText(uint8_t audio_type);
std::string ExtensionDescriptorText(uint8_t tag_extension);
std::string LinkageTypeText(uint8_t linkage_type);
std::string AitDescriptorText(uint8_t tag);
std::string ApplicationTypeText(uint16_t application_type);
std::string TransportProtocolText(uint16_t protocol_id);
std::string ContentText(uint8_t nibbles);

}  // namespace zentrio
