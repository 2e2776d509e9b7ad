// Parses of PAT, CAT, PMT, private sections, stuffing and RST, and the
// classification of the PIDs they name.
#include <mutex>

#include "analysis/tables/decoder_parts.h"
#include "analysis/tables/descriptors.h"
#include "core/byte_reader.h"
#include "core/ts_ids.h"

namespace zentrio::tables_detail {
namespace {

// The section without its CRC, past table_id and section_length.
ByteReader body(const std::vector<uint8_t>& s, size_t crc_bytes = 4) {
    // A section too short to hold the three header bytes and the CRC yields a zero-length reader.
    ByteReader r(s.data(), s.size() >= 3 + crc_bytes ? s.size() - crc_bytes : 0);
    r.skip(3);
    return r;
}

template <class T>
std::shared_ptr<T> new_record(TablesContext& ctx, const std::vector<uint8_t>& s) {
    auto rec = std::make_shared<T>();
    rec->section = s;
    // The record copies the whole section, CRC included, and takes the context's next serial.
    rec->serial = ctx.next_serial();
    rec->position = section_position(ctx);
    return rec;
}

pid_record* decoder_record(AnalysisState& s, uint16_t pid, bool& created) {
    // Looked up before the insert so the callers can tell a new record, whose kind is overwritten,
    // from an existing one, whose kind bits are merged.
    created = s.pid_list.find(pid) == nullptr;
    return s.pid_list.insert(pid);  // a decoder-made record: no packet counted yet
}

// Only CA_descriptors that yield a PID are marked; the CAT passes kKindEmm and the PMT loops pass
// kKindEcm.
void mark_ca_pids(AnalysisState& s, const DescriptorList& list, uint8_t kind) {
    for (const auto& d : list)
        if (auto pid = ca_descriptor_pid(d)) mark_ca_pid(s, *pid, kind);
}

}  // namespace

void mark_pcr_pid(AnalysisState& s, uint16_t pid) {
    bool created;
    if (pid_record* r = decoder_record(s, pid, created)) {
        // A new record is a PCR PID only; an existing one keeps its other kind bits.
        if (created)
            r->kind = kKindPcr;
        else
            r->kind |= kKindPcr;
    }
}

void mark_pmt_pid(AnalysisState& s, uint16_t pid) {
    bool created;
    if (pid_record* r = decoder_record(s, pid, created)) {
        // Same merge rule as for the PCR; the stream type becomes 128 in either case.
        r->kind = created ? uint8_t(kKindPsi) : uint8_t(r->kind | kKindPsi);
        r->stream_type = 128;
    }
}

void mark_stream_pid(AnalysisState& s, uint16_t pid, uint8_t stream_type, bool is_pcr) {
    bool created;
    pid_record* r = decoder_record(s, pid, created);
    if (!r) return;
    if (created) {
        r->kind = is_pcr ? kKindPcr : 0;
    } else {
        // An elementary PID drops the PSI bit and keeps its other bits; the PCR bit is only ever
        // added here, never cleared.
        uint8_t k = uint8_t(r->kind & ~kKindPsi);
        if (is_pcr) k |= kKindPcr;
        r->kind = k;
    }
    r->stream_type = stream_type;
}

void mark_ca_pid(AnalysisState& s, uint16_t pid, uint8_t kind) {
    bool created;
    if (pid_record* r = decoder_record(s, pid, created)) {
        r->kind = kind;  // assigned, not added: a CA PID is nothing else
        // An existing record loses its stream type; a new one's is left as insert made it.
        if (!created) r->stream_type = 0;
    }
}

ParseResult parse_pat(TablesContext& ctx, const std::vector<uint8_t>& s, int) {
    auto pat = new_record<pat_table>(ctx, s);
    ByteReader r = body(s);
    pat->transport_stream_id = r.u16();
    pat->version = r.u8() & 0x3F;
    pat->section_number = r.u8();
    pat->last_section_number = r.u8();
    // Each 4-byte entry is counted; program_number 0 gives the network PID, the others become
    // programs in section order, and 1 to 3 bytes left over mark the PAT truncated.
    while (r.ok() && r.remaining() >= 4) {
        const uint16_t number = r.u16();
        const uint16_t pid = r.u16() & 0x1FFF;
        ++pat->program_count;
        if (number == 0)
            pat->network_pid = pid;
        else
            pat->programs.push_back({number, pid});
    }
    pat->truncated = !r.ok() || r.remaining() != 0;

    DecoderState& d = ctx.dec;
    // Routes are rebuilt from nothing on each accepted PAT, so PIDs it no longer names stop being
    // routed.
    d.route.fill(DecoderState::kNoRoute);
    if (pat->network_pid >= 0) d.route[size_t(pat->network_pid)] = DecoderState::kNetworkRoute;
    // Walked from the end, so when entries 0 and 2 share PID 0x100 the last write leaves
    // route[0x100] at 0; a PID routed to the network keeps that route.
    for (size_t i = pat->programs.size(); i-- > 0;) {
        const uint16_t pid = pat->programs[i].pid;
        if (d.route[pid] != DecoderState::kNetworkRoute)
            d.route[pid] = int16_t(i);  // first entry wins
    }
    // Every PMT assembly is reset, since route indices now refer to this PAT's program list.
    d.pmts.assign(pat->programs.size(), SectionAssembly{});

    auto set = std::make_shared<ProgramSet>();
    // Program slots start with null pointers; parse_pmt later fills the pmt of its own slot.
    for (const auto& p : pat->programs) set->programs.push_back({p, nullptr, nullptr});
    set->serial = pat->serial;
    {
        std::unique_lock lock(ctx.state.store_lock);
        ctx.state.pmt_pid_list.clear();
        for (const auto& p : pat->programs) ctx.state.pmt_pid_list.add(p.pid);
    }
    // The decoder keeps its own pointer to the set and publishes the same set to readers, then the
    // PAT itself.
    d.programs = set;
    ctx.programs.store(set);
    ctx.pat.store(std::move(pat));

    // An SDT that came before this PAT was parsed and kept: link it now
    // rather than wait for its next repetition (a short capture may hold
    // only the one).
    d.pat.complete = true;
    SectionAssembly& sdt = d.sdt;
    // Only an SDT whose bytes were all collected but which was not taken as the table is parsed
    // again.
    if (!sdt.complete && sdt.expected != 0 && sdt.collected == sdt.expected) {
        // section_packet is borrowed so the SDT record carries its own start packet, and is
        // restored afterwards for the PAT.
        const int64_t pat_packet = d.section_packet;
        d.section_packet = sdt.start_packet;
        if (parse_sdt(ctx, sdt.section, 17) == ParseResult::Accepted) sdt.complete = true;
        d.section_packet = pat_packet;
    }
    return ParseResult::Accepted;
}

ParseResult parse_cat(TablesContext& ctx, const std::vector<uint8_t>& s, int) {
    auto cat = new_record<cat_table>(ctx, s);
    ByteReader r = body(s);
    // Skips the two extension bytes, then after the version byte the two section numbers.
    r.skip(2);
    cat->version = r.u8() & 0x3F;
    r.skip(2);
    // The descriptor loop is read only when at least one byte lies between the 8-byte header and
    // the CRC; otherwise the record has no descriptors.
    if (s.size() >= 13) cat->truncated = !read_descriptor_loop(r, r.remaining(), cat->descriptors);
    {
        std::unique_lock lock(ctx.state.store_lock);
        mark_ca_pids(ctx.state, cat->descriptors, kKindEmm);
    }
    ctx.cat.store(std::move(cat));
    return ParseResult::Accepted;
}

ParseResult parse_pmt(TablesContext& ctx, const std::vector<uint8_t>& s, int key) {
    DecoderState& d = ctx.dec;
    // The key is the program index from the route; a PMT before any PAT, or an index past the
    // current program list, is rejected and its assembly cleared.
    if (!d.programs || key < 0 || size_t(key) >= d.programs->programs.size())
        return ParseResult::Rejected;
    auto pmt = new_record<pmt_table>(ctx, s);
    ByteReader r = body(s);
    pmt->program_number = r.u16();
    pmt->version = r.u8() & 0x3F;
    pmt->section_number = r.u8();
    pmt->last_section_number = r.u8();
    pmt->pcr_pid = r.u16() & 0x1FFF;
    // A descriptor loop that runs short keeps what it read and marks the PMT truncated.
    const size_t info_length = r.u16() & 0x0FFF;
    bool whole = read_descriptor_loop(r, info_length, pmt->descriptors);
    // Each stream needs its 5 fixed bytes; a shorter remainder counts as truncation.
    while (r.ok() && r.remaining() >= 5) {
        es_entry e;
        e.stream_type = r.u8();
        e.elementary_pid = r.u16() & 0x1FFF;
        const size_t es_info = r.u16() & 0x03FF;
        whole = read_descriptor_loop(r, es_info, e.descriptors) && whole;
        pmt->streams.push_back(std::move(e));
    }
    pmt->truncated = !whole || !r.ok() || r.remaining() != 0;

    // Several programs may share one PMT PID: the section names its own.
    size_t index = size_t(key);
    const uint16_t pid = d.programs->programs[index].entry.pid;
    // With programs 3 and 4 both on PID 0x100 and the route pointing at index 0, a section for
    // program 4 is filed under program 4's index; with no match the routed index stays, and the
    // last match wins.
    for (size_t i = 0; i < d.programs->programs.size(); ++i) {
        const auto& e = d.programs->programs[i].entry;
        if (e.pid == pid && e.program_number == pmt->program_number) index = i;
    }
    pmt->pmt_pid = pid;

    {
        AnalysisState& st = ctx.state;
        std::unique_lock lock(st.store_lock);
        // Keyed by program_number and created on first sight with this PMT PID; an existing entry
        // keeps the pmt_pid it already had.
        s_program_list* prog = st.program_list.find(pmt->program_number);
        if (!prog) {
            auto fresh = std::make_unique<s_program_list>();
            fresh->program_number = pmt->program_number;
            fresh->pmt_pid = pid;
            prog = st.program_list.insert(std::move(fresh));
        }
        // A PMT naming no PCR PID leaves the program's previous PCR PID in place.
        if (pmt->pcr_pid != kNoPcrPid) {
            prog->pcr_pid = pmt->pcr_pid;
            mark_pcr_pid(st, pmt->pcr_pid);
        }
        mark_pmt_pid(st, pid);
        mark_ca_pids(st, pmt->descriptors, kKindEcm);
        // Stream PIDs are marked after the PMT PID, so a PID that is both loses the PSI bit
        // mark_pmt_pid set.
        for (const auto& e : pmt->streams) {
            mark_ca_pids(st, e.descriptors, kKindEcm);
            mark_stream_pid(st, e.elementary_pid, e.stream_type, e.elementary_pid == pmt->pcr_pid);
        }
        prog->streams = pmt;
    }

    // The set is copied, not changed, so readers holding the previous one keep seeing it
    // unchanged.
    auto set = std::make_shared<ProgramSet>(*d.programs);
    set->programs[index].pmt = pmt;
    set->serial = pmt->serial;
    d.programs = set;
    ctx.programs.store(std::move(set));
    return ParseResult::Accepted;
}

ParseResult parse_private(TablesContext& ctx, const std::vector<uint8_t>& s, int key) {
    auto t = new_record<private_table>(ctx, s);
    t->pid = uint16_t(key);
    ByteReader r(s.data(), s.size() - 4);
    t->table_id = r.u8();
    // Skips section_length and the two extension bytes.
    r.skip(4);
    t->version = r.u8() & 0x3F;
    t->section_number = r.u8();
    t->last_section_number = r.u8();
    t->first_loop_length = r.u16() & 0x0FFF;
    r.skip(t->first_loop_length);
    t->second_loop_length = r.u16() & 0x0FFF;
    // Neither loop is parsed: truncated when the header or first loop runs past the section, or
    // the second loop is longer than what remains.
    t->truncated = !r.ok() || t->second_loop_length > r.remaining();

    DecoderState& d = ctx.dec;
    auto set = d.private_set ? std::make_shared<PrivateSet>(*d.private_set)
                             : std::make_shared<PrivateSet>();
    bool replaced = false;
    // One table per PID: a new section from the same PID replaces the older one in place, keeping
    // the list's order, and a new PID is appended.
    for (auto& old : set->tables) {
        if (old->pid == t->pid) {
            old = t;
            replaced = true;
        }
    }
    if (!replaced) set->tables.push_back(t);
    d.private_set = set;
    ctx.privates.store(std::move(set));
    return ParseResult::Accepted;
}

ParseResult parse_stuffing(TablesContext& ctx, const std::vector<uint8_t>& s, int key) {
    auto t = new_record<st_table>(ctx, s);
    t->pid = uint16_t(key);
    // Only the latest stuffing section is kept, whatever its PID.
    ctx.st.store(std::move(t));
    return ParseResult::Accepted;
}

ParseResult parse_rst(TablesContext& ctx, const std::vector<uint8_t>& s, int) {
    // The RST is stored with none of its fields parsed.
    ctx.rst.store(new_record<rst_table>(ctx, s));
    return ParseResult::Accepted;
}

}  // namespace zentrio::tables_detail
