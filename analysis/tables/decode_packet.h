#pragma once
// The decoder's packet entry: checks one packet, finds its section bytes
// and hands them to the assembler of its table.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/tables/tables_context.h"

namespace zentrio {

enum DecodeResult : int {
    kDecodeOk = 0,               // handed to an assembler, or a null packet
    kDecodeBadSync = 9,          // byte 0 is not 0x47
    kDecodeBadLength = 10,       // not 188 bytes
    kDecodeTransportError = 11,  // transport_error_indicator set
    kDecodeScrambled = 12,       // transport_scrambling_control not 0
    kDecodeNoPayload = 13,       // adaptation_field_control 0
};

// Decoding thread only. `pid` receives the packet's PID (when it has one).
// Each call counts one packet of the stream: its index is the place the
// records of sections starting in it carry.
int decode_packet(TablesContext& ctx, const uint8_t* packet, size_t length, uint16_t& pid);

// Once the first PAT was accepted (with `hold_until_pat`): the packets held
// before it for the PIDs it names are decoded, in the order they came and
// each at its own place in the stream (the rest are let go). Returns the
// PIDs of those decoded without error, for their tree updates; empty
// before the first PAT and afterwards.
std::vector<uint16_t> decode_held_packets(TablesContext& ctx);

}  // namespace zentrio
