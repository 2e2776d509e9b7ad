/*
 * Helpers around TablesContext: a fallback decoder for DVB names, the stream position of the
 * section being parsed, and the resets. tables_free drops every published record and all assembly
 * state; tables_init calls it, then clears bat_mode and the EIT reset request and reserves the
 * time payload, and any bad_alloc becomes 1. reset_eit_assembly only raises a flag for the
 * decoding thread to act on.
 */
#include "analysis/tables/tables_context.h"

#include <new>

#include "analysis/tables/decoder_parts.h"
#include "core/ts_ids.h"

namespace zentrio {

// Bytes 0xA0 to 0xFF become two UTF-8 bytes of the same code point. For example, 0xE9 becomes 0xC3
// (0xC0 | 3) followed by 0xA9 (0x80 | 0x29).
std::string fallback_dvb_text(const uint8_t* bytes, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = bytes[i];
        if (c < 0x20) continue;  // character-table selectors and control codes
        if (c < 0x80) {
            out += char(c);
        } else if (c >= 0xA0) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        // 0x80..0x9F are DVB control codes (emphasis, line breaks): dropped.
    }
    return out;
}

StreamPosition section_position(const TablesContext& ctx) {
    StreamPosition at;
    at.packet = ctx.dec.section_packet;
    // An offset needs both a file's offset table and a known packet index.
    if (ctx.file_offsets && at.packet >= 0) at.file_offset = ctx.file_offsets->offset_of(at.packet);
    return at;
}

void tables_free(TablesContext& ctx) {
    ctx.pat.reset();
    ctx.cat.reset();
    ctx.nit.reset();
    ctx.bat.reset();
    ctx.sdt.reset();
    ctx.eit.reset();
    ctx.tdt.reset();
    ctx.mip.reset();
    ctx.st.reset();
    ctx.rst.reset();
    ctx.programs.reset();
    ctx.privates.reset();
    DecoderState& d = ctx.dec;
    d.pat.clear();
    d.cat.clear();
    d.sdt.clear();
    d.bat.clear();
    d.st.clear();
    d.rst.clear();
    d.pmts.clear();
    d.privates.clear();
    d.nit.sec.clear();
    d.nit.fill = 0;
    d.nit.starts.clear();
    d.eit.sec.clear();
    d.eit.fill = 0;
    d.eit.starts.clear();
    // Clears every PID route, so no PID reaches a program index of the old PAT.
    d.route.fill(DecoderState::kNoRoute);
    d.programs.reset();
    d.private_set.reset();
    d.time = tdt_table{};
    d.packets = 0;
    d.packet = d.section_packet = -1;
    d.held.bytes.clear();
    // Releases up to HeldPackets::kMaxBytes of held packets, not just their contents.
    d.held.bytes.shrink_to_fit();
    d.held.packets = {};
    d.held.seen.fill(HeldPackets::kNothing);
    d.held.closed = false;
}

int tables_init(TablesContext& ctx) {
    try {
        tables_free(ctx);
        ctx.dec.bat_mode = false;
        ctx.dec.eit_reset_requested.store(false);
        // 184 bytes is the payload room of one packet; a failed allocation is caught below.
        ctx.dec.time.payload.reserve(184);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

void reset_eit_assembly(TablesContext& ctx) {
    ctx.dec.eit_reset_requested.store(true, std::memory_order_release);
}

void reset_table_lists(TablesContext& ctx) {
    ctx.pcr_pid_list.clear();
    ctx.private_pid_list.clear();
    ctx.sdt_changed.store(true, std::memory_order_relaxed);
}

void note_pmt_pids(TablesContext& ctx, const pmt_table& pmt) {
    if (pmt.pcr_pid != kNoPcrPid) ctx.pcr_pid_list.add(pmt.pcr_pid);
    // Only stream_type 5 adds a PID to private_pid_list, the list whose table_id 0x74 sections
    // become private records.
    for (const auto& e : pmt.streams)
        if (e.stream_type == 5) ctx.private_pid_list.add(e.elementary_pid);
}

}  // namespace zentrio
