/*
 * Parses a 188-byte transport packet in two passes: header fields every packet needs, then where
 * the payload starts. For PIDs below 32 that start a unit and carry no PES, it also reads the
 * table_id past the pointer_field.
 */
#include "analysis/store/packet_info.h"

namespace zentrio {
namespace {
constexpr int kPacket = 188;

// True only when all three start-code bytes lie inside the packet.
bool starts_pes(const uint8_t* p, int at) {
    return at + 3 <= kPacket && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1;
}
}  // namespace

void parse_packet_header(const uint8_t* p, PacketInfo& i) {
    i.pid = packet_pid(p);
    i.transport_error = (p[1] & 0x80) != 0;
    i.payload_unit_start = (p[1] & 0x40) != 0;
    i.adaptation_field_control = (p[3] >> 4) & 3;
    i.continuity_counter = p[3] & 0x0F;
    i.has_adaptation = i.adaptation_field_control >= 2;
    i.discontinuity = i.has_adaptation && p[4] > 0 && (p[5] & 0x80) != 0;
}

void parse_packet_payload(const uint8_t* p, PacketInfo& i) {
    i.pes_start = false;
    i.table_id = 0xFF;
    switch (i.adaptation_field_control) {
        case 3:
            // Payload follows the 4-byte header, the length byte and p[4] adaptation bytes; p[4]=7
            // gives offset 12.
            i.payload = 5 + p[4];
            if (i.payload_unit_start) {
                if (starts_pes(p, i.payload)) {
                    i.pes_start = true;
                } else if (i.pid < 32 && i.payload < kPacket) {
                    // A section start skips the pointer_field byte and the bytes it names.
                    i.payload += p[i.payload] + 1;
                }
            }
            break;
        case 1:
            if (i.payload_unit_start && starts_pes(p, 4)) {
                i.payload = 4;
                i.pes_start = true;
            } else if (i.payload_unit_start) {
                i.payload = 5 + p[4];
            } else {
                i.payload = 4;
            }
            break;
        case 2:
            i.payload = 4;
            break;
        default:
            // Returns before the table_id step, leaving it 0xFF.
            i.payload = kPacket;  // reserved: no payload
            return;
    }
    if (i.payload_unit_start && i.pid < 32 && !i.pes_start && i.payload < kPacket)
        i.table_id = p[i.payload];
}

}  // namespace zentrio
