// The single-section assembler of the PSI tables, SDT, BAT, private
// sections, stuffing and RST: one section at a time per record.
#include <algorithm>
#include <array>
#include <cstring>

#include "analysis/tables/decoder_parts.h"
#include "core/crc32.h"
#include "core/ts_ids.h"

namespace zentrio::tables_detail {
namespace {

constexpr std::array<SectionRule, 8> kRules{{
    {SectionKind::Pat, kPatTableId, kPatTableId, true, Etr::PatError2, 13,
     kIdExtension | kIdVersion, true, false, parse_pat},
    {SectionKind::Cat, kCatTableId, kCatTableId, true, Etr::CatError, 9, kIdVersion, true, false,
     parse_cat},
    {SectionKind::Pmt, kPmtTableId, kPmtTableId, false, Etr::Count, 13, kIdExtension | kIdVersion,
     true, false, parse_pmt},
    {SectionKind::Sdt, kSdtActualTableId, kSdtOtherTableId, false, Etr::Count, 17,
     kIdTableId | kIdSection | kIdExtension | kIdVersion, true, true, parse_sdt},
    {SectionKind::Bat, kBatTableId, kBatTableId, false, Etr::Count, 19,
     kIdExtension | kIdVersion | kIdSection, true, true, parse_bat},
    {SectionKind::Private, kAitTableId, kAitTableId, false, Etr::Count, 13, kIdVersion, true, false,
     parse_private},
    {SectionKind::Stuffing, kStuffingTableId, kStuffingTableId, false, Etr::Count, 3, kIdNone,
     false, false, parse_stuffing},
    {SectionKind::Rst, kRstTableId, kRstTableId, true, Etr::RstError, 3, kIdNone, false, false,
     parse_rst},
}};

uint16_t section_length(const uint8_t* p) {
    return uint16_t(((p[1] & 0x0F) << 8) | p[2]);
}

// Whether the section starting at `p` (n bytes in this packet) is the one
// the complete record holds, by the fields the rule compares.
bool same_identity(const SectionRule& rule, const std::vector<uint8_t>& held, const uint8_t* p,
                   int n) {
    if (rule.identity == kIdNone || held.size() < 8 || n < 7) return false;
    if ((rule.identity & kIdTableId) && p[0] != held[0]) return false;
    if ((rule.identity & kIdExtension) && (p[3] != held[3] || p[4] != held[4])) return false;
    if ((rule.identity & kIdVersion) && (p[5] & 0x3F) != (held[5] & 0x3F)) return false;
    if ((rule.identity & kIdSection) && p[6] != held[6]) return false;
    return true;
}

void on_replaced(TablesContext& ctx, const SectionRule& rule) {
    if (rule.kind == SectionKind::Sdt) ctx.sdt_changed.store(true, std::memory_order_relaxed);
    if (rule.kind == SectionKind::Bat) ctx.dec.bat_mode = false;
}

void finish(TablesContext& ctx, SectionAssembly& a, const SectionRule& rule, int key) {
    if (rule.kind == SectionKind::Bat) ctx.dec.bat_mode = false;
    if (rule.has_crc && crc32_mpeg2(a.section.data(), a.section.size()) != 0) {
        ctx.state.etr_counters.increment(Etr::CrcError);
        a.clear();
        return;
    }
    ctx.dec.section_packet = a.start_packet;
    ParseResult r;
    try {
        r = rule.parse(ctx, a.section, key);
    } catch (const std::bad_alloc&) {
        r = ParseResult::Rejected;
    }
    if (r == ParseResult::Accepted) {
        a.complete = true;
    } else if (r == ParseResult::Rejected) {
        a.clear();
    }
    // Incomplete: parsed, kept, but not taken as the table (an SDT before the PAT).
}

void append(SectionAssembly& a, const uint8_t* p, int n) {
    const int take = std::min(n, int(a.expected) - int(a.collected));
    if (take <= 0) return;
    std::memcpy(a.section.data() + a.collected, p, size_t(take));
    a.collected = uint16_t(a.collected + take);
}

}  // namespace

const SectionRule& section_rule(SectionKind kind) {
    return kRules[size_t(kind)];
}

void finish_with_tail(TablesContext& ctx, SectionAssembly& a, const SectionRule& rule,
                      const Payload& pl, int key) {
    if (!a.in_progress()) return;
    // The bytes in front of the pointer target end the section in progress;
    // when their count does not fit, a packet was lost and the section is given up.
    if (pl.pointer_at >= 0 && pl.tail_length() == int(a.expected) - int(a.collected)) {
        append(a, pl.tail(), pl.tail_length());
        finish(ctx, a, rule, key);
    } else {
        a.clear();
    }
}

void start_section(TablesContext& ctx, SectionAssembly& a, const SectionRule& rule,
                   const Payload& pl, int key) {
    const uint8_t* p = pl.data();
    const int n = pl.remaining();
    if (n < 1) return;
    // A foreign table_id is counted and dropped; the record it would have
    // replaced stays.
    if (p[0] != rule.table_id_a && p[0] != rule.table_id_b) {
        if (rule.counts_wrong_id) ctx.state.etr_counters.increment(rule.wrong_id);
        return;
    }
    if (a.complete) {
        if (same_identity(rule, a.section, p, n)) return;
        a.clear();
        on_replaced(ctx, rule);
    } else if (a.expected != 0) {
        a.clear();  // parsed but not taken, or given up: start over
    }
    if (n < 3) return;
    const uint16_t length = section_length(p);
    if (length < rule.min_length) return;
    a.expected = uint16_t(length + 3);
    a.section.assign(a.expected, 0);
    a.collected = 0;
    a.start_packet = ctx.dec.packet;
    append(a, p, n);
    if (a.collected == a.expected) finish(ctx, a, rule, key);
}

void continue_section(TablesContext& ctx, SectionAssembly& a, const SectionRule& rule,
                      const Payload& pl, int key) {
    if (a.expected == 0) return;
    if (a.collected >= a.expected) {
        if (rule.replace_when_full) {
            a.clear();
            on_replaced(ctx, rule);
        }
        return;
    }
    append(a, pl.data(), pl.remaining());
    if (a.collected == a.expected) finish(ctx, a, rule, key);
}

void assemble_single(TablesContext& ctx, SectionAssembly& a, const SectionRule& rule,
                     const Payload& pl, int key) {
    if (pl.pusi) {
        finish_with_tail(ctx, a, rule, pl, key);
        start_section(ctx, a, rule, pl, key);
    } else {
        continue_section(ctx, a, rule, pl, key);
    }
}

}  // namespace zentrio::tables_detail
