// Parses of NIT, BAT, SDT and EIT sections and the link of each service
// of the actual transport stream to its program.
#include <mutex>

#include "analysis/tables/decoder_parts.h"
#include "analysis/tables/descriptors.h"
#include "core/byte_reader.h"
#include "core/ts_ids.h"

namespace zentrio::tables_detail {
namespace {

// Yields a reader over the section without its 4-byte CRC_32, already past table_id and the two
// section_length bytes, so the first read is the 16-bit id field at byte 3. For a 20-byte section
// it reads bytes 3 to 15. Anything shorter than 7 bytes gives an empty range, and every read then
// fails.
ByteReader body(const std::vector<uint8_t>& s) {
    ByteReader r(s.data(), s.size() >= 7 ? s.size() - 4 : 0);
    r.skip(3);
    return r;
}

// Fills a NIT or a BAT record, whose layouts match. The network descriptor loop comes first, then
// the transport stream loop. Every cut-short length clears `whole`, which decides `truncated` at
// the end.
template <class T>
void read_network(TablesContext& ctx, const std::vector<uint8_t>& s, T& t) {
    t.section = s;
    t.serial = ctx.next_serial();
    t.position = section_position(ctx);
    t.table_id = s[0];
    ByteReader r = body(s);
    t.network_id = r.u16();
    t.version = r.u8() & 0x3F;
    t.section_number = r.u8();
    t.last_section_number = r.u8();
    // The 12-bit network_descriptors_length is read inline, before the loop it describes, so the
    // reader moves past the length field first.
    bool whole = read_descriptor_loop(r, r.u16() & 0x0FFF, t.descriptors);
    const size_t loop_length = r.u16() & 0x0FFF;
    // Clamps the loop to the bytes actually left, so the scope never reaches past the section. For
    // example, a loop_length of 100 with 60 bytes left gives there = 60 and marks the record not
    // whole.
    const size_t there = std::min(loop_length, r.remaining());
    whole = whole && there == loop_length;
    ByteReader::Scope loop(r, there);
    // Each entry has 6 fixed bytes. A tail of 1 to 5 bytes ends the loop and leaves remaining()
    // nonzero, which counts as truncated.
    while (r.ok() && r.remaining() >= 6) {
        ts_entry e;
        e.transport_stream_id = r.u16();
        e.original_network_id = r.u16();
        e.transport_descriptors_length = r.u16() & 0x0FFF;
        // The call comes before `&& whole`, so entries after a cut loop are still read.
        whole = read_descriptor_loop(r, e.transport_descriptors_length, e.descriptors) && whole;
        t.transport_streams.push_back(std::move(e));
    }
    t.truncated = !whole || !r.ok() || r.remaining() != 0;
}

// One SDT service onto its program: program_list entry, PID classes and the
// copied service in the published program set.
void link_service(TablesContext& ctx, ProgramSet& set, const service_entry& svc) {
    // No program in the set carries 0, since program 0 is left out of it.
    if (svc.service_id == 0) return;
    ProgramTables* prog = nullptr;
    // There is no break here, so if the PAT lists a number twice, the last match is linked.
    for (auto& p : set.programs)
        if (p.entry.program_number == svc.service_id) prog = &p;
    if (!prog) return;
    // `set` is the copy made by parse_sdt, so the published set is not touched here.
    prog->service = std::make_shared<const service_entry>(svc);

    std::optional<ServiceDescriptor> sd;
    for (const auto& d : svc.descriptors) {
        // Takes the first service_descriptor (tag 0x48) that reads; one that fails to read moves
        // the search on to the next.
        if (d.tag == 0x48 && (sd = read_service_descriptor(d))) break;
    }
    // Names are decoded before taking the lock: the decoder may be slow.
    std::string provider, name;
    if (sd) {
        provider = ctx.decode_text(sd->provider_name.data(), sd->provider_name.size());
        name = ctx.decode_text(sd->service_name.data(), sd->service_name.size());
    }

    AnalysisState& st = ctx.state;
    // The lock covers the program_list entry and the PID marks below.
    std::unique_lock lock(st.store_lock);
    s_program_list* entry = st.program_list.find(svc.service_id);
    // Owns a new entry until it is inserted. If there is no service descriptor, it is destroyed on
    // return and the fields written to it are dropped.
    std::unique_ptr<s_program_list> fresh;
    if (!entry) {
        fresh = std::make_unique<s_program_list>();
        entry = fresh.get();
    }
    entry->ca_byte = svc.ca_byte;
    entry->eit_flags = svc.eit_flags;
    entry->program_number = svc.service_id;
    entry->pmt_pid = prog->entry.pid;
    if (prog->pmt) {
        // A PMT without a PCR leaves the earlier pcr_pid in place.
        if (prog->pmt->pcr_pid != kNoPcrPid) entry->pcr_pid = prog->pmt->pcr_pid;
        entry->streams = prog->pmt;
    }
    mark_pmt_pid(st, prog->entry.pid);
    if (prog->pmt) {
        for (const auto& e : prog->pmt->streams)
            mark_stream_pid(st, e.elementary_pid, e.stream_type,
                            e.elementary_pid == prog->pmt->pcr_pid);
    }
    if (sd) {
        entry->service_type = sd->service_type;
        entry->provider_name = std::move(provider);
        entry->service_name = std::move(name);
        // A service without a service_descriptor adds no entry of its own.
        if (fresh) st.program_list.insert(std::move(fresh));
    }
}

}  // namespace

ParseResult parse_nit(TablesContext& ctx, const std::vector<uint8_t>& s, int) {
    auto t = std::make_shared<nit_table>();
    read_network(ctx, s, *t);
    ctx.nit.store(std::move(t));
    return ParseResult::Accepted;
}

ParseResult parse_bat(TablesContext& ctx, const std::vector<uint8_t>& s, int) {
    auto t = std::make_shared<bat_table>();
    read_network(ctx, s, *t);
    ctx.bat.store(std::move(t));
    return ParseResult::Accepted;
}

ParseResult parse_sdt(TablesContext& ctx, const std::vector<uint8_t>& s, int) {
    auto t = std::make_shared<sdt_table>();
    t->section = s;
    t->position = section_position(ctx);
    t->table_id = s[0];
    ByteReader r = body(s);
    t->transport_stream_id = r.u16();
    t->version = r.u8() & 0x3F;
    t->section_number = r.u8();
    t->last_section_number = r.u8();
    t->original_network_id = r.u16();
    r.skip(1);
    bool whole = true;
    while (r.ok() && r.remaining() >= 5) {
        service_entry e;
        e.service_id = r.u16();
        e.eit_flags = r.u8() & 0x03;
        const uint16_t flags = r.u16();
        e.ca_byte = uint8_t(flags >> 12);
        whole = read_descriptor_loop(r, flags & 0x0FFF, e.descriptors) && whole;
        t->services.push_back(std::move(e));
    }
    t->truncated = !whole || !r.ok() || r.remaining() != 0;

    const DecoderState& d = ctx.dec;
    // Without a complete PAT and its program set, the parsed record is dropped: nothing is
    // published and no serial is used.
    if (!d.pat.complete || !d.programs) return ParseResult::Incomplete;
    // Services of other transport streams (SDT other) name no program here.
    if (t->table_id == kSdtActualTableId) {
        // Links into a copy and then publishes it whole. Readers holding the old set keep it
        // unchanged, and dec.programs becomes the new working copy.
        auto set = std::make_shared<ProgramSet>(*d.programs);
        for (const auto& svc : t->services) link_service(ctx, *set, svc);
        // Taken after linking, so the program set and the SDT record carry the same serial.
        t->serial = ctx.next_serial();
        set->serial = t->serial;
        ctx.dec.programs = set;
        ctx.programs.store(std::move(set));
    } else {
        t->serial = ctx.next_serial();
    }
    ctx.sdt_changed.store(true, std::memory_order_relaxed);
    ctx.sdt.store(std::move(t));
    return ParseResult::Accepted;
}

ParseResult parse_eit(TablesContext& ctx, const std::vector<uint8_t>& s, int) {
    auto t = std::make_shared<eit_table>();
    t->section = s;
    t->position = section_position(ctx);
    t->serial = ctx.next_serial();
    t->table_id = s[0];
    ByteReader r = body(s);
    t->service_id = r.u16();
    t->version = r.u8() & 0x3F;
    t->section_number = r.u8();
    t->last_section_number = r.u8();
    t->transport_stream_id = r.u16();
    t->original_network_id = r.u16();
    t->segment_last_section_number = r.u8();
    t->last_table_id = r.u8();
    bool whole = true;
    // Each event has 12 fixed bytes: event_id 2, start 5, duration 3, flags 2.
    while (r.ok() && r.remaining() >= 12) {
        event_entry e;
        e.event_id = r.u16();
        // The 40-bit start time is split into a high byte and 4 bytes; start_mjd() joins the MJD
        // back from both.
        e.start_mjd_high = r.u8();
        e.start_time = r.u32();
        e.duration = r.u24();
        const uint16_t flags = r.u16();
        e.running_ca = uint8_t(flags >> 12);
        whole = read_descriptor_loop(r, flags & 0x0FFF, e.descriptors) && whole;
        t->events.push_back(std::move(e));
    }
    t->truncated = !whole || !r.ok() || r.remaining() != 0;
    ctx.eit.store(std::move(t));
    return ParseResult::Accepted;
}

}  // namespace zentrio::tables_detail
