// PID 20 (TDT and TOT, whole sections in every packet), PID 21 (the MIP,
// one per packet) and the stuffing sections of PIDs 16 to 20.
#include <algorithm>

#include "analysis/tables/decoder_parts.h"
#include "core/byte_reader.h"
#include "core/crc32.h"
#include "core/ts_ids.h"

namespace zentrio::tables_detail {
namespace {

// Timestamps or delays above this count as a MIP structure error, but the MIP is still stored.
constexpr uint32_t kMaxMipTime = 9'999'999;  // one second in 100 ns units

// Only these two ids keep the section loop of parse_time_packet going.
bool is_time_table(uint8_t id) {
    return id == kTdtTableId || id == kTotTableId;
}

// The TOT's first descriptor must be a local_time_offset_descriptor with
// one whole region; false stops the packet.
bool read_tot(const uint8_t* p, size_t n, tdt_table& w) {
    // n - 4 keeps the trailing CRC out of the reader; the caller has already checked it.
    ByteReader r(p, n - 4);
    // Skips table_id and the two section_length bytes to reach the 40-bit UTC time.
    r.skip(3);
    const uint64_t utc = r.u40();
    // The low 12 bits give the descriptor loop's length.
    const size_t loop = r.u16() & 0x0FFF;
    ByteReader::Scope scope(r, loop);
    if (r.u8() != 0x58) return false;
    const uint8_t length = r.u8();
    // 13 bytes make one region: country (3), region byte (1), offset (2), time of change (5) and
    // next offset (2).
    if (length < 13) return false;
    const auto country = r.take(3);
    const uint8_t region = r.u8();
    const uint16_t offset = r.u16();
    const uint64_t change = r.u40();
    const uint16_t next = r.u16();
    // Nothing is written to w until every read succeeded, so a truncated descriptor leaves the
    // earlier TOT values in w.
    if (!r.ok()) return false;
    w.tot_utc_time = utc;
    std::copy(country.begin(), country.end(), w.country_code.begin());
    w.country_region_byte = region;
    w.local_time_offset = offset;
    w.time_of_change = change;
    w.next_time_offset = next;
    return true;
}

}  // namespace

void assemble_stuffing(TablesContext& ctx, const Payload& pl) {
    assemble_single(ctx, ctx.dec.st, section_rule(SectionKind::Stuffing), pl, pl.pid);
}

void parse_time_packet(TablesContext& ctx, const Payload& pl) {
    const uint8_t* p = pl.data();
    const int n = pl.remaining();
    // An empty payload yields nothing.
    if (n < 1) return;
    // The first byte decides: stuffing goes to the stuffing assembler, any other id counts a TDT
    // error and the packet is dropped.
    if (!is_time_table(p[0])) {
        if (p[0] == kStuffingTableId)
            assemble_stuffing(ctx, pl);
        else
            ctx.state.etr_counters.increment(Etr::TdtError);
        return;
    }
    tdt_table& w = ctx.dec.time;
    // payload and presence are reset only once a first section's length fits in the packet.
    bool copied = false;
    const uint8_t* last = nullptr;
    size_t last_size = 0;
    int b = 0;
    while (b + 3 <= n && is_time_table(p[b])) {
        // section_length is the low 12 bits of bytes 1 and 2; e.g. 0x70 0x05 gives 5, an 8-byte
        // TDT of id, length and 40-bit time.
        const int length = ((p[b + 1] & 0x0F) << 8) | p[b + 2];
        // The whole section must lie in this packet.
        if (length < 5 || length + 3 > n - b) break;
        const uint8_t* sec = p + b;
        // size adds the 3 header bytes; a length under 5 was rejected since even a TDT needs its
        // 5-byte time.
        const size_t size = size_t(length) + 3;
        if (!copied) {
            // The copy runs from the first section to the packet end; presence clears so its bits
            // mark only sections of this packet.
            w.payload.assign(sec, p + n);
            w.presence = 0;
            copied = true;
        }
        if (sec[0] == kTdtTableId) {
            ByteReader r(sec + 3, size - 3);
            w.tdt_utc_time = r.u40();
            w.presence |= kTdtSeen;
        } else {
            // An intact section, CRC field included, gives a CRC of 0; a bad one ends the loop,
            // keeping earlier sections.
            if (crc32_mpeg2(sec, size) != 0) {
                ctx.state.etr_counters.increment(Etr::CrcError);
                break;
            }
            if (!read_tot(sec, size, w)) break;
            w.presence |= kTotSeen;
        }
        last = sec;
        last_size = size;
        // Sections follow back to back; e.g. a TDT of length 5 at b = 0 moves b to 8.
        b += length + 3;
    }
    if (!last) return;
    // The record is a copy of w, so later packets changing w leave stored records as they were.
    auto rec = std::make_shared<tdt_table>(w);
    rec->section.assign(last, last + last_size);
    rec->serial = ctx.next_serial();
    ctx.dec.section_packet = ctx.dec.packet;  // every section lies in this packet
    rec->position = section_position(ctx);
    ctx.tdt.store(std::move(rec));
}

void parse_mip_packet(TablesContext& ctx, const Payload& pl) {
    // The payload start lands on section_length; synchronization_id is the byte before it.
    const int at = pl.start;
    // at must leave room for the 4-byte header and the synchronization_id before it, inside the
    // 188-byte packet.
    if (at < 5 || at >= 188) return;
    const uint8_t* p = pl.packet;
    const int length = p[at];
    // section_length counts the bytes after it through the CRC; e.g. at 5 with length 22 puts the
    // CRC at bytes 24 to 27.
    const int crc_at = at + length - 3;
    if (length < 4 || crc_at + 4 > 188 || crc_at < at + 1) {
        ctx.state.etr_counters.increment(Etr::MipStructureError);
        return;
    }
    auto m = std::make_shared<mip_table>();
    ByteReader crc_field(p + crc_at, 4);
    // The CRC covers the packet from its first byte up to the CRC field; a mismatch is counted but
    // the MIP is still stored, with crc_ok false.
    m->crc_ok = crc32_mpeg2(p, size_t(crc_at)) == crc_field.u32();
    if (!m->crc_ok) ctx.state.etr_counters.increment(Etr::MipStructureError);
    // When at is 5, length + 6 is exactly crc_at + 4, the end of the CRC.
    m->bytes.assign(p, p + std::min(188, length + 6));
    m->section.assign(p + at - 1, p + crc_at + 4);
    m->synchronization_id = p[at - 1];
    ByteReader r(p + at + 1, size_t(crc_at - at - 1));
    m->pointer = r.u16();
    m->periodic_flag_word = r.u16();
    m->synchronization_time_stamp = r.u24();
    m->maximum_delay = r.u24();
    m->tps_mip = r.u32();
    m->individual_addressing_length = r.u8();
    if (m->synchronization_time_stamp > kMaxMipTime || m->maximum_delay > kMaxMipTime)
        ctx.state.etr_counters.increment(Etr::MipStructureError);
    m->serial = ctx.next_serial();
    ctx.dec.section_packet = ctx.dec.packet;
    m->position = section_position(ctx);
    ctx.mip.store(std::move(m));
}

}  // namespace zentrio::tables_detail
