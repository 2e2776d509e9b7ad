/*
 * Reassembles PSI sections per PID from 188-byte transport packets and walks each EIT section's
 * event loops down to their descriptors. Output is raw bytes, with no decoding and no CRC check.
 * EitEventNames owns the packet and section assembly; CollectNames parses one whole section and
 * appends to a shared vector. Malformed lengths are caught through ByteReader's ok flag before
 * anything is appended.
 */
#pragma once
// Collects the short_event_descriptor names (with their language codes) of
// every EIT section in a capture: just enough assembly for test fixtures.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/byte_reader.h"

namespace zentrio::test {

// language holds the three code bytes as read; name holds the undecoded event_name bytes,
// including any selector.
struct EventName {
    std::string language;
    std::vector<uint8_t> name;
};

inline void CollectNames(const std::vector<uint8_t>& section, std::vector<EventName>& out) {
    ByteReader r(section.data(), section.size());
    const uint8_t table_id = r.u8();
    // 0x4E to 0x6F covers the EIT table_ids, actual and other, present/following and schedule.
    if (table_id < 0x4E || table_id > 0x6F) return;
    const size_t section_length = r.u16() & 0x0FFF;
    if (section_length < 15) return;
    ByteReader::Scope body(r, section_length - 4);  // without the CRC
    // Eleven header bytes after section_length: service_id 2, version 1, section_number 1,
    // last_section_number 1, transport_stream_id 2, original_network_id 2,
    // segment_last_section_number 1, last_table_id 1.
    r.skip(11);
    while (r.ok() && !r.at_end()) {
        // Skips event_id, start_time and duration (2 + 5 + 3 bytes) to reach the word holding
        // descriptors_loop_length.
        r.skip(10);
        const size_t loop_length = r.u16() & 0x0FFF;
        ByteReader::Scope loop(r, loop_length);
        while (r.ok() && !r.at_end()) {
            const uint8_t tag = r.u8();
            const uint8_t length = r.u8();
            ByteReader::Scope descriptor(r, length);
            if (tag != 0x4D) continue;
            // Reads the language code, then event_name_length and the name; the event text that
            // follows in the descriptor is not read.
            const auto language = r.take(3);
            const auto name = r.take(r.u8());
            if (r.ok())
                out.push_back({{language.begin(), language.end()}, {name.begin(), name.end()}});
        }
    }
}

// A packet that starts a unit completes the PID's pending bytes with the part before its pointer,
// flushes them, then restarts the buffer at the pointer. A continuation packet is appended only
// when something is pending. Packets without the sync byte or without a payload are skipped.
inline std::vector<EventName> EitEventNames(const std::vector<uint8_t>& ts) {
    std::vector<EventName> names;
    std::map<unsigned, std::vector<uint8_t>> pending;  // by PID
    const auto flush = [&](std::vector<uint8_t>& data) {
        size_t at = 0;
        // Reads sections back to back until 0xFF stuffing, or until a section's length runs past
        // the bytes collected.
        while (at + 3 <= data.size() && data[at] != 0xFF) {
            const size_t size = 3 + (((data[at + 1] & 0x0F) << 8) | data[at + 2]);
            if (at + size > data.size()) break;
            CollectNames({data.begin() + at, data.begin() + at + size}, names);
            at += size;
        }
        data.clear();
    };
    for (size_t p = 0; p + 188 <= ts.size(); p += 188) {
        const uint8_t* packet = &ts[p];
        if (packet[0] != 0x47 || !(packet[3] & 0x10)) continue;
        const unsigned pid = ((packet[1] & 0x1F) << 8) | packet[2];
        size_t at = 4;
        if (packet[3] & 0x20) at += 1 + packet[4];
        if (at >= 188) continue;
        auto& data = pending[pid];
        if (packet[1] & 0x40) {
            const size_t pointer = packet[at];
            const size_t start = at + 1 + pointer;
            if (start > 188) continue;
            if (!data.empty()) {
                data.insert(data.end(), packet + at + 1, packet + start);
                flush(data);
            }
            data.assign(packet + start, packet + 188);
        } else if (!data.empty()) {
            data.insert(data.end(), packet + at, packet + 188);
        }
    }
    for (auto& [pid, data] : pending) flush(data);
    return names;
}

}  // namespace zentrio::test
