#pragma once
// The parse of one 188-byte packet header and where its payload starts.
#include <cstdint>

namespace zentrio {

struct PacketInfo {
    uint16_t pid = 0;
    bool transport_error = false;
    bool payload_unit_start = false;
    uint8_t adaptation_field_control = 0;
    uint8_t continuity_counter = 0;
    bool has_adaptation = false;
    bool discontinuity = false;
    bool pes_start = false;
    // Offset of the payload inside the packet; may point past 188 when a
    // malformed adaptation length or pointer_field says so: check before use.
    int payload = 0;
    uint8_t table_id = 0xFF;
};

inline uint16_t packet_pid(const uint8_t* p) {
    return uint16_t(((p[1] & 0x1F) << 8) | p[2]);
}

// Header fields only (what every packet needs).
void parse_packet_header(const uint8_t* p, PacketInfo& info);
// The payload rule: payload offset, pes_start, table_id.
void parse_packet_payload(const uint8_t* p, PacketInfo& info);

inline PacketInfo parse_packet_info(const uint8_t* p) {
    PacketInfo i;
    parse_packet_header(p, i);
    parse_packet_payload(p, i);
    return i;
}

}  // namespace zentrio
