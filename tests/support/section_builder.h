/*
 * Builds PSI/SI sections byte by byte for tests. long_section writes the common long header,
 * appends the body and the MPEG-2 CRC. The PAT, PMT, SDT, NIT/BAT and EIT helpers only assemble
 * each table's body, working out loop lengths from the data given, before handing it to
 * long_section. packetize splits a section into packets of one PID through make_packet and
 * advances the caller's continuity counter; raw_packet builds one packet from a payload given
 * whole. Multi-byte fields are big-endian, written by put16.
 */
#pragma once
// Builds PSI/SI sections (with their CRC) and cuts them into packets.
#include <cstdint>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "tests/support/packet_builder.h"

namespace zentrio::test {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void add_crc(Bytes& s) {
    const uint32_t crc = crc32_mpeg2(s.data(), s.size());
    // The CRC is appended most significant byte first, after the bytes it covers.
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(uint8_t(crc >> shift));
}

// A long-form section: header, body, CRC_32.
inline Bytes long_section(uint8_t table_id, uint16_t extension, uint8_t version, const Bytes& body,
                          uint8_t section_number = 0, uint8_t last_section_number = 0) {
    // section_length counts everything after the length field: five header bytes from the
    // extension on, the body and the four CRC bytes, e.g. an empty body gives 9.
    const size_t length = 5 + body.size() + 4;
    // Only the top four of the length's twelve bits go in this byte's low nibble, beside the
    // syntax and reserved bits.
    Bytes s{table_id, uint8_t(0xB0 | ((length >> 8) & 0x0F)), uint8_t(length)};
    put16(s, extension);
    // The version takes five bits above current_next_indicator, which 0xC1 sets along with the
    // reserved bits, e.g. version 2 gives 0xC5.
    s.push_back(uint8_t(0xC1 | ((version & 0x1F) << 1)));
    s.push_back(section_number);
    s.push_back(last_section_number);
    s.insert(s.end(), body.begin(), body.end());
    add_crc(s);
    return s;
}

inline Bytes descriptor(uint8_t tag, const Bytes& payload) {
    // The length is one byte, so callers keep payloads within 255 bytes.
    Bytes d{tag, uint8_t(payload.size())};
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes service_descriptor(uint8_t type, const std::string& provider, const std::string& name) {
    // service_type, then provider and name, each after a one-byte length.
    Bytes p{type, uint8_t(provider.size())};
    p.insert(p.end(), provider.begin(), provider.end());
    p.push_back(uint8_t(name.size()));
    p.insert(p.end(), name.begin(), name.end());
    return descriptor(0x48, p);
}

struct PatProgram {
    uint16_t number;
    uint16_t pid;
};
inline Bytes pat_section(uint16_t ts_id, uint8_t version, const std::vector<PatProgram>& programs) {
    Bytes body;
    for (const auto& p : programs) {
        put16(body, p.number);
        // 0xE000 sets the reserved bits above the 13-bit PID.
        put16(body, uint16_t(0xE000 | p.pid));
    }
    return long_section(0x00, ts_id, version, body);
}

struct PmtStream {
    uint8_t stream_type;
    uint16_t pid;
    Bytes descriptors = {};
};
inline Bytes pmt_section(uint16_t program, uint8_t version, uint16_t pcr_pid,
                         const std::vector<PmtStream>& streams, const Bytes& program_info = {}) {
    Bytes body;
    put16(body, uint16_t(0xE000 | pcr_pid));
    // 0xF000 sets the reserved bits above the 12-bit program_info_length.
    put16(body, uint16_t(0xF000 | program_info.size()));
    body.insert(body.end(), program_info.begin(), program_info.end());
    for (const auto& s : streams) {
        body.push_back(s.stream_type);
        put16(body, uint16_t(0xE000 | s.pid));
        put16(body, uint16_t(0xF000 | s.descriptors.size()));
        body.insert(body.end(), s.descriptors.begin(), s.descriptors.end());
    }
    return long_section(0x02, program, version, body);
}

struct SdtService {
    uint16_t id;
    std::string provider;
    std::string name;
    uint8_t type = 1;
    uint8_t running = 4;
    bool free_ca = false;
    uint8_t eit_flags = 3;
};
inline Bytes sdt_section(uint16_t ts_id, uint16_t onid, uint8_t version,
                         const std::vector<SdtService>& services, uint8_t table_id = 0x42,
                         uint8_t section_number = 0) {
    Bytes body;
    put16(body, onid);
    // The reserved byte that follows original_network_id.
    body.push_back(0xFF);
    for (const auto& s : services) {
        put16(body, s.id);
        // The two EIT flags take the low two bits, and the default of 3 sets both.
        body.push_back(uint8_t(0xFC | s.eit_flags));
        const Bytes d = service_descriptor(s.type, s.provider, s.name);
        // running_status goes in the top three bits, free_CA_mode below it and the descriptor loop
        // length in the low twelve, e.g. running 4, free, 20 bytes gives 0x8014.
        put16(body, uint16_t((s.running << 13) | (s.free_ca ? 0x1000 : 0) | d.size()));
        body.insert(body.end(), d.begin(), d.end());
    }
    // section_number also serves as last_section_number, so each section claims to be the last of
    // its table.
    return long_section(table_id, ts_id, version, body, section_number, section_number);
}

// NIT/BAT with a first loop and transport streams (each with its descriptors).
struct NitStream {
    uint16_t ts_id;
    uint16_t onid;
    Bytes descriptors = {};
};
inline Bytes network_section(uint8_t table_id, uint16_t id, uint8_t version, const Bytes& first_loop,
                             const std::vector<NitStream>& streams, uint8_t section_number = 0,
                             uint8_t last_section_number = 0) {
    Bytes body;
    put16(body, uint16_t(0xF000 | first_loop.size()));
    body.insert(body.end(), first_loop.begin(), first_loop.end());
    Bytes loop;
    for (const auto& s : streams) {
        put16(loop, s.ts_id);
        put16(loop, s.onid);
        put16(loop, uint16_t(0xF000 | s.descriptors.size()));
        loop.insert(loop.end(), s.descriptors.begin(), s.descriptors.end());
    }
    // The transport-stream loop length is written only once the loop is built, so it can be
    // measured.
    put16(body, uint16_t(0xF000 | loop.size()));
    body.insert(body.end(), loop.begin(), loop.end());
    return long_section(table_id, id, version, body, section_number, last_section_number);
}

// EIT with one event per entry (descriptors given whole).
struct EitEvent {
    uint16_t id;
    Bytes descriptors = {};
};
inline Bytes eit_section(uint8_t table_id, uint16_t service_id, uint8_t version,
                         const std::vector<EitEvent>& events, uint8_t section_number = 0) {
    Bytes body;
    put16(body, 0x0001);  // transport_stream_id
    put16(body, 0x0002);  // original_network_id
    // segment_last_section_number and last_table_id repeat this section's number and table_id.
    body.push_back(section_number);
    body.push_back(table_id);
    for (const auto& e : events) {
        put16(body, e.id);
        for (uint8_t b : {0xE3, 0x4B, 0x12, 0x30, 0x00, 0x01, 0x30, 0x00}) body.push_back(b);
        // The low twelve bits carry the event's descriptor loop length.
        put16(body, uint16_t(0x8000 | e.descriptors.size()));
        body.insert(body.end(), e.descriptors.begin(), e.descriptors.end());
    }
    return long_section(table_id, service_id, version, body, section_number, section_number);
}

// Packets of one PID carrying `bytes` (sections back to back) from the start
// of a section: the first has payload_unit_start and pointer_field 0, the
// rest continue; the last is padded with 0xFF.
inline std::vector<Packet> packetize(uint16_t pid, const Bytes& bytes, uint8_t& cc) {
    std::vector<Packet> out;
    size_t at = 0;
    bool first = true;
    // The "|| first" test makes an empty input still give one packet, holding only the
    // pointer_field.
    while (at < bytes.size() || first) {
        PacketSpec s{.pid = pid, .cc = cc++, .pusi = first};
        // With pointer_field 0 the section starts right after it, leaving 183 payload bytes in the
        // first packet and 184 in each later one.
        if (first) s.payload.push_back(0x00);
        const size_t room = 184 - s.payload.size();
        // For example, a 200-byte section puts 183 bytes in the first packet and 17 in the second,
        // which make_packet pads.
        const size_t n = std::min(room, bytes.size() - at);
        s.payload.insert(s.payload.end(), bytes.begin() + long(at), bytes.begin() + long(at + n));
        at += n;
        // cc keeps counting past 15, but make_packet keeps only its low four bits.
        out.push_back(make_packet(s));
        first = false;
    }
    return out;
}

// One packet with payload_unit_start whose payload is exactly `payload`
// (pointer_field included by the caller), padded with 0xFF.
inline Packet raw_packet(uint16_t pid, const Bytes& payload, bool pusi, uint8_t cc = 0) {
    return make_packet(PacketSpec{.pid = pid, .cc = cc, .pusi = pusi, .payload = payload});
}

}  // namespace zentrio::test
