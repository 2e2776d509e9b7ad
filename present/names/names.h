#pragma once
// Fixed English texts for the coded values of ISO/IEC 13818-1, ETSI EN 300 468
// and ETSI TS 102 809, as shown in the dissection, the services and PIDs views
// and the reports. Every code of a function's range has a text (possibly the
// empty one); the texts are static UTF-8 literals.
#include <cstdint>

namespace zentrio {

const char* StreamTypeName(uint8_t stream_type);
// Own texts below 0x40; from 0x40 on the same texts as DvbDescriptorName.
const char* MpegDescriptorName(uint8_t tag);
const char* DvbDescriptorName(uint8_t tag);
const char* ServiceTypeName(uint8_t service_type);
// PIDs 0 to 31; any other PID gives the empty text.
const char* ReservedPidName(uint16_t pid);
const char* AudioTypeName(uint8_t audio_type);
const char* ExtensionDescriptorName(uint8_t tag_extension);
const char* LinkageTypeName(uint8_t linkage_type);
const char* AitDescriptorName(uint8_t tag);
const char* ApplicationTypeName(uint16_t application_type);
const char* TransportProtocolName(uint16_t protocol_id);
// content_nibble_level_1 in the high four bits, level_2 in the low four.
const char* ContentName(uint8_t nibbles);

}  // namespace zentrio
