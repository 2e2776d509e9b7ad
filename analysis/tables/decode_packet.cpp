#include "analysis/tables/decode_packet.h"

#include <array>
#include <mutex>
#include <shared_mutex>

#include "analysis/store/packet_info.h"
#include "analysis/tables/decoder_parts.h"
#include "core/ts_ids.h"

namespace zentrio {
namespace td = tables_detail;
namespace {

constexpr uint32_t kCatGraceMs = 2000;

void count_scrambled(TablesContext& ctx, uint16_t pid) {
    AnalysisState& s = ctx.state;
    if (pid == kPatPid) {
        s.etr_counters.increment(Etr::PatError2);
    } else if (is_pmt_pid_as_writer(s, pid)) {
        s.etr_counters.increment(Etr::PmtError2);
    } else {
        const uint32_t now = s.clock->tick_ms();
        if (now - s.values.play_tick.load(std::memory_order_relaxed) > kCatGraceMs) {
            std::shared_lock lock(s.store_lock);
            if (!s.pid_list.find(kCatPid)) s.etr_counters.increment(Etr::CatError);
        }
    }
}

bool starts_pes(const uint8_t* p, int at) {
    return at + 3 <= 188 && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1;
}

// Where the section bytes start. A section start's pointer_field is skipped
// whatever the PID and whether an adaptation field comes first; its offset
// is kept so the assemblers can use the bytes in front of the new section.
// False when the packet carries no section bytes at all.
bool locate_payload(const uint8_t* p, uint8_t afc, td::Payload& pl) {
    int at = 4;
    if (afc == 3)
        at = 5 + p[4];
    else if (afc != 1)
        return false;  // adaptation field only: no section bytes
    if (at >= 188) return false;
    if (pl.pusi && !starts_pes(p, at)) {
        pl.pointer_at = at;
        at += 1 + p[at];
        if (at > 188) return false;  // pointer past the end: nothing usable
    }
    pl.start = at;
    return true;
}

void route_pid17(TablesContext& ctx, const td::Payload& pl) {
    DecoderState& d = ctx.dec;
    const td::SectionRule& sdt = td::section_rule(td::SectionKind::Sdt);
    const td::SectionRule& bat = td::section_rule(td::SectionKind::Bat);
    if (!pl.pusi) {
        if (d.bat_mode)
            td::continue_section(ctx, d.bat, bat, pl, kSdtPid);
        else
            td::continue_section(ctx, d.sdt, sdt, pl, kSdtPid);
        return;
    }
    // The bytes in front of the new section end the one in progress.
    if (d.bat_mode)
        td::finish_with_tail(ctx, d.bat, bat, pl, kSdtPid);
    else
        td::finish_with_tail(ctx, d.sdt, sdt, pl, kSdtPid);
    if (pl.remaining() < 1) return;
    const uint8_t id = pl.data()[0];
    if (id == kSdtActualTableId || id == kSdtOtherTableId) {
        d.bat_mode = false;
        td::start_section(ctx, d.sdt, sdt, pl, kSdtPid);
    } else if (id == kStuffingTableId) {
        d.bat_mode = false;
        td::assemble_stuffing(ctx, pl);
    } else if (id == kBatTableId) {
        d.bat_mode = true;
        td::start_section(ctx, d.bat, bat, pl, kSdtPid);
    } else {
        ctx.state.etr_counters.increment(Etr::SdtActualError);
    }
}

void route_rst(TablesContext& ctx, const td::Payload& pl) {
    if (pl.pusi && pl.remaining() >= 1 && pl.data()[0] == kStuffingTableId) {
        td::assemble_stuffing(ctx, pl);
        return;
    }
    td::assemble_single(ctx, ctx.dec.rst, td::section_rule(td::SectionKind::Rst), pl, kRstPid);
}

// PIDs without a fixed role: a PMT or the network PID of the accepted PAT.
void route_pmt(TablesContext& ctx, const td::Payload& pl) {
    DecoderState& d = ctx.dec;
    if (!d.pat.complete || d.pmts.empty()) return;
    const int16_t route = d.route[pl.pid];
    if (route == DecoderState::kNetworkRoute) {
        td::assemble_nit(ctx, pl);
    } else if (route >= 0 && size_t(route) < d.pmts.size()) {
        td::assemble_single(ctx, d.pmts[size_t(route)], td::section_rule(td::SectionKind::Pmt), pl,
                            route);
    }
}

// A packet of a PID no PAT has named yet: kept from the PID's first section
// start on, unless its payload is PES, while there is room.
void hold_packet(HeldPackets& h, const uint8_t* p, uint16_t pid, uint8_t afc, int64_t packet) {
    uint8_t& seen = h.seen[pid];
    if (seen == HeldPackets::kNothing) {
        if (!(p[1] & 0x40) || !(afc & 1)) return;  // no section start seen yet
        td::Payload pl;
        pl.pusi = true;
        const bool usable = locate_payload(p, afc, pl);
        seen = usable && pl.pointer_at >= 0 ? HeldPackets::kSections : HeldPackets::kPes;
    }
    if (seen != HeldPackets::kSections || h.bytes.size() + 188 > HeldPackets::kMaxBytes) return;
    h.bytes.insert(h.bytes.end(), p, p + 188);
    h.packets.push_back(packet);
}

void route_pat(TablesContext& ctx, const td::Payload& pl) {
    td::assemble_single(ctx, ctx.dec.pat, td::section_rule(td::SectionKind::Pat), pl, kPatPid);
    if (ctx.hold_until_pat && ctx.dec.pat.complete) ctx.dec.held.closed = true;
}

void route_cat(TablesContext& ctx, const td::Payload& pl) {
    td::assemble_single(ctx, ctx.dec.cat, td::section_rule(td::SectionKind::Cat), pl, kCatPid);
}

using Route = void (*)(TablesContext&, const td::Payload&);
struct PidRoute {
    uint16_t pid;
    Route route;
};

// The PIDs with a fixed role and the assembler of each.
constexpr std::array<PidRoute, 8> kFixedRoutes{{
    {kPatPid, route_pat},
    {kCatPid, route_cat},
    {kNitPid, td::assemble_nit},
    {kSdtPid, route_pid17},
    {kEitPid, td::assemble_eit},
    {kRstPid, route_rst},
    {kTimePid, td::parse_time_packet},
    {kMipPid, td::parse_mip_packet},
}};

Route fixed_route(uint16_t pid) {
    for (const PidRoute& r : kFixedRoutes)
        if (r.pid == pid) return r.route;
    return nullptr;
}

void route_private(TablesContext& ctx, const td::Payload& pl) {
    SectionAssembly& a = ctx.dec.privates[pl.pid];
    td::assemble_single(ctx, a, td::section_rule(td::SectionKind::Private), pl, pl.pid);
}

int decode_counted(TablesContext& ctx, const uint8_t* p, size_t length, uint16_t& pid) {
    if (length < 1 || p[0] != 0x47) {
        ctx.state.etr_counters.increment(Etr::SyncByteError);
        return kDecodeBadSync;
    }
    if (length != 188) return kDecodeBadLength;
    if (p[1] & 0x80) return kDecodeTransportError;
    pid = uint16_t(((p[1] & 0x1F) << 8) | p[2]);
    if (p[3] >> 6) {
        count_scrambled(ctx, pid);
        return kDecodeScrambled;
    }
    const uint8_t afc = (p[3] >> 4) & 3;
    if (afc == 0) return kDecodeNoPayload;
    if (pid == kNullPid) return kDecodeOk;

    DecoderState& d = ctx.dec;
    const Route fixed = pid <= kMipPid ? fixed_route(pid) : nullptr;
    const bool is_private = ctx.private_pid_list.contains(pid);
    // Most packets carry audio and video: leave before looking at them.
    if (!fixed && !is_private && d.route[pid] == DecoderState::kNoRoute) {
        if (ctx.hold_until_pat && !d.held.closed) hold_packet(d.held, p, pid, afc, d.packet);
        return kDecodeOk;
    }

    td::Payload pl;
    pl.packet = p;
    pl.pid = pid;
    pl.pusi = (p[1] & 0x40) != 0;
    if (!locate_payload(p, afc, pl)) return kDecodeOk;

    if (is_private) {
        route_private(ctx, pl);
        return kDecodeOk;
    }
    if (fixed)
        fixed(ctx, pl);
    else
        route_pmt(ctx, pl);
    return kDecodeOk;
}

// Each section that fails its CRC gets its own log line, as the packet
// checks' continuity lines do.
int decode_logged(TablesContext& ctx, const uint8_t* p, size_t length, uint16_t& pid) {
    const int64_t crc_before = ctx.state.etr_counters.get(Etr::CrcError);
    const int result = decode_counted(ctx, p, length, pid);
    const int64_t crc_errors = ctx.state.etr_counters.get(Etr::CrcError) - crc_before;
    for (int64_t i = 0; i < crc_errors; ++i) ctx.state.log_list.add(std::to_string(pid) + ";CRC");
    return result;
}

}  // namespace

int decode_packet(TablesContext& ctx, const uint8_t* p, size_t length, uint16_t& pid) {
    ctx.dec.packet = ctx.dec.packets++;
    return decode_logged(ctx, p, length, pid);
}

std::vector<uint16_t> decode_held_packets(TablesContext& ctx) {
    HeldPackets& h = ctx.dec.held;
    std::vector<uint16_t> decoded;
    if (!h.closed || h.bytes.empty()) return decoded;
    const std::vector<uint8_t> bytes = std::move(h.bytes);
    const std::vector<int64_t> packets = std::move(h.packets);
    h.bytes = {};
    h.packets = {};
    const int64_t current = ctx.dec.packet;
    for (size_t i = 0; i < packets.size() && (i + 1) * 188 <= bytes.size(); ++i) {
        const uint8_t* p = &bytes[i * 188];
        // Only the PIDs the PAT named; the rest are let go.
        if (ctx.dec.route[packet_pid(p)] == DecoderState::kNoRoute) continue;
        ctx.dec.packet = packets[i];
        uint16_t pid = 0;
        if (decode_logged(ctx, p, 188, pid) == kDecodeOk) decoded.push_back(pid);
    }
    ctx.dec.packet = current;
    return decoded;
}

}  // namespace zentrio
