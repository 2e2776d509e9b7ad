/*
 * Builds single 188-byte transport-stream packets from a PacketSpec. Each packet gets the sync
 * byte, the header flags, the PID and the continuity counter, then an optional adaptation field
 * with a discontinuity flag and a PCR, then the payload. Any byte left unwritten stays 0xFF.
 * append concatenates packets for tests that feed whole streams.
 */
#pragma once
// Builds transport-stream packets for tests.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zentrio::test {

using Packet = std::array<uint8_t, 188>;

struct PacketSpec {
    uint16_t pid = 0x100;
    uint8_t cc = 0;
    uint8_t afc = 1;  // 1 payload, 2 adaptation only, 3 both
    bool pusi = false;
    bool tei = false;
    bool discontinuity = false;
    int adaptation_length = -1;  // -1: 1 byte of flags when afc has an adaptation field
    int64_t pcr = -1;            // >= 0: carried in the adaptation field
    std::vector<uint8_t> payload;
};

inline Packet make_packet(const PacketSpec& s) {
    Packet p;
    // Bytes not written below stay 0xFF, which pads both the payload tail and the adaptation
    // stuffing.
    p.fill(0xFF);
    p[0] = 0x47;
    p[1] = uint8_t((s.tei ? 0x80 : 0) | (s.pusi ? 0x40 : 0) | ((s.pid >> 8) & 0x1F));
    p[2] = uint8_t(s.pid & 0xFF);
    p[3] = uint8_t((s.afc << 4) | (s.cc & 0x0F));
    size_t at = 4;
    if (s.afc & 2) {
        int len = s.adaptation_length;
        if (len < 0) len = s.pcr >= 0 ? 7 : 1;
        // With afc 2 the adaptation field fills the rest of the packet, whatever adaptation_length
        // says.
        if (s.afc == 2) len = 183;
        p[4] = uint8_t(len);
        if (len > 0) {
            p[5] = uint8_t((s.discontinuity ? 0x80 : 0) | (s.pcr >= 0 ? 0x10 : 0));
            if (s.pcr >= 0) {
                // The PCR splits into a base and a remainder of 300, e.g. pcr 600 gives base 2,
                // ext 0.
                const uint64_t base = uint64_t(s.pcr) / 300, ext = uint64_t(s.pcr) % 300;
                p[6] = uint8_t(base >> 25);
                p[7] = uint8_t(base >> 17);
                p[8] = uint8_t(base >> 9);
                p[9] = uint8_t(base >> 1);
                p[10] = uint8_t(((base & 1) << 7) | 0x7E | (ext >> 8));
                p[11] = uint8_t(ext);
            }
        }
        at = 5 + size_t(len);
    }
    // A payload longer than the room left is cut at the packet's end.
    if ((s.afc & 1) && at < 188 && !s.payload.empty())
        std::memcpy(p.data() + at, s.payload.data(), std::min(s.payload.size(), 188 - at));
    return p;
}

inline void append(std::vector<uint8_t>& out, const Packet& p) {
    out.insert(out.end(), p.begin(), p.end());
}

}  // namespace zentrio::test
