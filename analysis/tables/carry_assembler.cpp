// The carry-buffer assembler of NIT and EIT: these tables pack several
// sections per packet, so bytes behind a completed section wait in a carry
// buffer, and at most one section is decoded per packet.
#include <algorithm>
#include <cstring>
#include <utility>

#include "analysis/tables/decoder_parts.h"
#include "core/crc32.h"
#include "core/ts_ids.h"

namespace zentrio::tables_detail {
namespace {

struct CarryRule {
    uint8_t first_id;
    uint8_t last_id;
    uint16_t min_length;          // section_length
    uint16_t min_length_carried;  // section_length of a section going into the carry
    bool counts_wrong_id;         // NIT: "3.1.a NIT_actual_error"
    bool reset_on_error;          // EIT: errors reset the whole assembly
    ParseFn parse;
};

constexpr CarryRule kNitRule{kNitActualTableId, kNitOtherTableId, 19, 15, true, false, parse_nit};
constexpr CarryRule kEitRule{kEitActualTableId, kEitScheduleOtherLast, 15, 15, false, true,
                             parse_eit};

uint16_t length_at(const uint8_t* p) {
    return uint16_t(((p[1] & 0x0F) << 8) | p[2]);
}
bool accepts(const CarryRule& rule, uint8_t id) {
    return id >= rule.first_id && id <= rule.last_id;
}

class Carry {
  public:
    Carry(TablesContext& ctx, CarryAssembly& a, const CarryRule& rule)
        : ctx_(ctx), a_(a), rule_(rule) {}

    void run(const Payload& pl);

  private:
    // Carry emptied (EIT: the whole assembly reset) and the packet dropped.
    void fail() {
        if (rule_.reset_on_error)
            reset_eit_now(ctx_);
        else
            a_.fill = 0;
    }
    // Appended only when the carry can hold all of it.
    void put(const uint8_t* p, size_t n) {
        if (n == 0 || a_.fill + n > a_.carry.size()) return;
        std::memcpy(a_.carry.data() + a_.fill, p, n);
        a_.fill = uint16_t(a_.fill + n);
    }
    // The sections that start at p go into the carry, up to the stuffing
    // behind the last one. False when the first is not one of this table.
    bool put_sections(const uint8_t* p, int n) {
        if (n <= 0 || p[0] == 0xFF) return true;
        if (!accepts(rule_, p[0])) return false;
        note_start();
        int at = 0;
        while (at < n && p[at] != 0xFF) {
            if (n - at < 3) {
                put(p + at, size_t(n - at));
                break;
            }
            const int length = length_at(p + at);
            if (at == 0 && length < rule_.min_length_carried) return false;
            const int take = std::min(length + 3, n - at);
            put(p + at, size_t(take));
            at += length + 3;
        }
        return true;
    }
    // Where the carry's last unfinished section starts and how many bytes
    // it still lacks (to finish its header, then its body); 0 when every
    // section in the carry is whole.
    std::pair<int, int> pending() const {
        int at = 0;
        while (at < a_.fill) {
            if (a_.fill - at < 3) return {at, 3 - (a_.fill - at)};
            const int end = at + length_at(a_.carry.data() + at) + 3;
            if (end > a_.fill) return {at, end - a_.fill};
            at = end;
        }
        return {at, 0};
    }
    // Appends only what the unfinished section lacks; returns the bytes used.
    int put_continuation(const uint8_t* p, int n) {
        int used = 0;
        for (;;) {
            const int need = pending().second;
            if (need == 0 || used == n) return used;
            const int take = std::min(need, n - used);
            if (a_.fill + take > int(a_.carry.size())) return used;  // overflow: dropped
            put(p + used, size_t(take));
            used += take;
        }
    }
    // A section start: the tail in front of it ends the carry's unfinished
    // section (which is dropped when the tail does not fit it), then the new
    // sections queue behind.
    bool put_packet_start(const Payload& pl) {
        if (a_.fill > 0) {
            const int used = put_continuation(pl.tail(), pl.tail_length());
            const auto [start_at, need] = pending();
            if (need != 0 || used != pl.tail_length()) {
                a_.fill = uint16_t(start_at);
                forget_starts_from(a_.fill);
            }
        }
        return put_sections(pl.data(), pl.remaining());
    }
    // The sections put in the carry from here on began in this packet.
    void note_start() {
        forget_starts_from(a_.fill);
        a_.starts.push_back({a_.fill, ctx_.dec.packet});
    }
    void forget_starts_from(uint16_t at) {
        while (!a_.starts.empty() && a_.starts.back().at >= at) a_.starts.pop_back();
    }
    // The packet the section at carry offset `at` began in.
    int64_t packet_at(uint16_t at) const {
        int64_t packet = -1;
        for (const CarryAssembly::Start& s : a_.starts)
            if (s.at <= at) packet = s.packet;
        return packet;
    }
    // The first n bytes of the carry were taken out.
    void drop_front(uint16_t n) {
        std::vector<CarryAssembly::Start> kept;
        for (const CarryAssembly::Start& s : a_.starts) {
            if (s.at <= n) {
                kept.assign(1, {0, s.packet});
            } else {
                kept.push_back({uint16_t(s.at - n), s.packet});
            }
        }
        a_.starts = std::move(kept);
    }
    void start(uint16_t expected, int64_t packet) {
        SectionAssembly& s = a_.sec;
        s.start_packet = packet;
        s.expected = expected;
        s.collected = 0;
        s.complete = false;
        s.section.assign(expected, 0);
    }
    void copy(const uint8_t* p, int n) {
        SectionAssembly& s = a_.sec;
        const int take = std::min(n, int(s.expected) - int(s.collected));
        if (take <= 0) return;
        std::memcpy(s.section.data() + s.collected, p, size_t(take));
        s.collected = uint16_t(s.collected + take);
    }
    void decode();
    void continue_in_progress(const Payload& pl);

    TablesContext& ctx_;
    CarryAssembly& a_;
    const CarryRule& rule_;
};

void Carry::decode() {
    SectionAssembly& s = a_.sec;
    if (crc32_mpeg2(s.section.data(), s.section.size()) != 0) {
        ctx_.state.etr_counters.increment(Etr::CrcError);
        if (rule_.reset_on_error)
            reset_eit_now(ctx_);
        else
            s.clear();
        return;
    }
    ctx_.dec.section_packet = s.start_packet;
    ParseResult r;
    try {
        r = rule_.parse(ctx_, s.section, 0);
    } catch (const std::bad_alloc&) {
        r = ParseResult::Rejected;
    }
    if (r == ParseResult::Accepted)
        s.complete = true;
    else
        s.clear();
}

void Carry::continue_in_progress(const Payload& pl) {
    SectionAssembly& s = a_.sec;
    const int missing = int(s.expected) - int(s.collected);
    if (!pl.pusi) {
        copy(pl.data(), pl.remaining());
        if (s.collected == s.expected) {
            decode();
            // Sections start only in packets with payload_unit_start: what
            // follows the end here is stuffing.
        }
        return;
    }
    // A new section starts here: the bytes in front of it must be exactly
    // the rest of the one in progress, or a packet was lost.
    if (pl.tail_length() != missing) {
        fail();
        s.clear();
        return;
    }
    copy(pl.tail(), pl.tail_length());
    if (!put_sections(pl.data(), pl.remaining())) fail();
    decode();
}

void Carry::run(const Payload& pl) {
    SectionAssembly& s = a_.sec;
    if (pl.pusi) {
        if (pl.remaining() < 1) return;
        const uint8_t id = pl.data()[0];
        if (id == kStuffingTableId) {
            assemble_stuffing(ctx_, pl);
            return;
        }
        if (!accepts(rule_, id)) {
            if (rule_.counts_wrong_id) ctx_.state.etr_counters.increment(Etr::NitActualError);
            if (rule_.reset_on_error) reset_eit_now(ctx_);
            return;
        }
    }
    // Every section replaces the previous one: no version comparison.
    if ((pl.pusi || a_.fill > 0) && s.complete) s.clear();

    if (a_.fill > 0 && s.expected == 0) {
        if (!accepts(rule_, a_.carry[0])) {
            fail();
            return;
        }
        if (a_.fill < 3) {
            if (pl.pusi) {
                if (!put_packet_start(pl)) fail();
            } else {
                put_continuation(pl.data(), pl.remaining());
            }
            return;
        }
        const uint16_t length = length_at(a_.carry.data());
        if (length < rule_.min_length) {
            fail();
            return;
        }
        start(uint16_t(length + 3), packet_at(0));
        if (a_.fill >= s.expected) {
            // A whole section waited in the carry: it is decoded now and this
            // packet's bytes queue behind what is left.
            copy(a_.carry.data(), s.expected);
            std::memmove(a_.carry.data(), a_.carry.data() + s.expected, a_.fill - s.expected);
            a_.fill = uint16_t(a_.fill - s.expected);
            drop_front(s.expected);
            bool ok = true;
            if (pl.pusi)
                ok = put_packet_start(pl);
            else if (a_.fill > 0)
                put_continuation(pl.data(), pl.remaining());
            if (!ok) fail();
            decode();
            return;
        }
        copy(a_.carry.data(), a_.fill);
        a_.fill = 0;
        a_.starts.clear();
        continue_in_progress(pl);
        return;
    }

    if (pl.pusi && s.expected == 0) {
        const uint8_t* p = pl.data();
        const int n = pl.remaining();
        if (n <= 2) {
            note_start();
            put(p, size_t(n));
            return;
        }
        const uint16_t length = length_at(p);
        if (length < rule_.min_length) return;
        start(uint16_t(length + 3), ctx_.dec.packet);
        copy(p, n);
        if (s.collected == s.expected) {
            // Further sections in this packet wait for the next one.
            if (!put_sections(p + s.expected, n - s.expected)) fail();
            decode();
        }
        return;
    }

    if (s.in_progress()) {
        continue_in_progress(pl);
        return;
    }
    if (s.expected > 0) s.clear();
}

}  // namespace

void reset_eit_now(TablesContext& ctx) {
    ctx.dec.eit.fill = 0;
    ctx.dec.eit.sec.clear();
}

void assemble_nit(TablesContext& ctx, const Payload& pl) {
    Carry(ctx, ctx.dec.nit, kNitRule).run(pl);
}

void assemble_eit(TablesContext& ctx, const Payload& pl) {
    if (ctx.dec.eit_reset_requested.exchange(false, std::memory_order_acq_rel)) reset_eit_now(ctx);
    Carry(ctx, ctx.dec.eit, kEitRule).run(pl);
}

}  // namespace zentrio::tables_detail
