#include "analysis/store/store_cursor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/log_list.h"

namespace zentrio {

namespace {

// Whether the writer's bytes, as far as it has claimed them, cover what a
// cursor at (generation, pos) has yet to read.
bool overtaken(const StoreView& v, int32_t generation, int32_t pos) {
    // Bytes being appended have already overwritten the old generation's
    // bytes up to the end claimed.
    return generation < v.generation - 1 || generation > v.generation ||
           (generation == v.generation - 1 && pos < v.prev_generation_end &&
            pos < std::max(v.valid_end, v.written));
}

}  // namespace

bool cursor_overtaken(const TsStore& s, int32_t generation, int32_t pos) {
    return overtaken(s.view(), generation, pos);
}

bool store_bytes_intact(const TsStore& s, const StoreView& v, int32_t generation, int32_t pos) {
    // Whatever the copy read, the writer's claims made before it are seen now.
    std::atomic_thread_fence(std::memory_order_acquire);
    const StoreView now = s.view();
    return now.resets == v.resets && !overtaken(now, generation, pos);
}

namespace {

// One step of the reading protocol on the writer's positions in `v`.
TakeResult take(const TsStore& s, const StoreView& v, StoreCursor& c, int32_t min_ahead,
                LogList* log, bool in_place) {
    TakeResult r;
    c.straddled = false;
    c.in_store = nullptr;
    const int32_t gen = v.generation;

    // The writer has overwritten what this cursor still had to read: re-anchor
    // at the oldest bytes that are still whole, the start of this generation.
    if (overtaken(v, c.read_generation, c.read_pos)) {
        if (log) {
            log->add("lapped;" + std::to_string(c.read_generation) + ";" +
                     std::to_string(c.read_pos) + ";" + std::to_string(gen));
        }
        c.read_generation = gen;
        c.read_pos = 0;
        r.lapped = true;
    }

    int32_t read_end;
    if (c.read_generation < gen) {
        read_end = v.prev_generation_end;
        if (c.read_pos >= read_end) {
            c.read_generation += 1;
            c.read_pos = 0;
            read_end = v.valid_end;
            if (read_end - c.read_pos < std::max(min_ahead, kPacketSize)) return r;
        }
    } else {
        read_end = v.valid_end;
        if (c.read_pos >= read_end) return r;
        if (min_ahead > kPacketSize && read_end - c.read_pos < min_ahead) return r;
    }

    const uint8_t* d = s.data();
    if (d[c.read_pos] != 0x47) {
        r.resynced = true;
        r.resync_pos = c.read_pos;
        const void* hit = std::memchr(d + c.read_pos, 0x47, size_t(read_end - c.read_pos));
        if (!hit) {
            if (c.read_generation < gen) {
                c.read_pos = 0;
                c.read_generation += 1;
            } else {
                c.read_pos = read_end;
            }
            return r;
        }
        c.read_pos = int32_t(static_cast<const uint8_t*>(hit) - d);
    }

    const int32_t avail = read_end - c.read_pos;
    if (avail >= kPacketSize) {
        if (in_place) {
            c.in_store = d + c.read_pos;
        } else {
            std::memcpy(c.packet, d + c.read_pos, kPacketSize);
        }
        r.taken = true;
    } else if (c.read_generation < gen && avail + v.valid_end >= kPacketSize) {
        std::memcpy(c.packet, d + c.read_pos, size_t(avail));
        std::memcpy(c.packet + avail, d, size_t(kPacketSize - avail));
        c.read_pos = kPacketSize - avail;
        c.read_generation += 1;
        c.straddled = true;
        r.taken = true;
    }
    return r;
}

}  // namespace

TakeResult take_packet(const TsStore& s, StoreCursor& c, int32_t min_ahead, LogList* log) {
    for (;;) {
        const StoreView v = s.view();
        const int32_t generation = c.read_generation;
        const int32_t pos = c.read_pos;
        TakeResult r = take(s, v, c, min_ahead, log, false);
        // Checked from where the step began: a sync search read bytes too.
        const int32_t from_gen = r.lapped ? v.generation : generation;
        const int32_t from_pos = r.lapped ? 0 : pos;
        if (store_bytes_intact(s, v, from_gen, from_pos)) return r;
        // Overwritten while it was read: the next look re-anchors the cursor.
        c.read_generation = from_gen;
        c.read_pos = from_pos;
        c.straddled = false;
    }
}

TakeResult take_packet_slow_as_writer(const TsStore& s, StoreCursor& c, int32_t min_ahead,
                                      LogList* log) {
    return take(s, s.view(), c, min_ahead, log, true);
}

void store_append(TsStore& s, const uint8_t* data, int32_t length) {
    if (length <= 0) return;
    // The wrap rule keeps write_pos + one transfer inside the store; refuse
    // rather than write past its end should a caller break that.
    if (size_t(s.write_pos) + size_t(length) > s.size()) return;
    s.claim(s.write_pos + length);
    std::memcpy(s.data() + s.write_pos, data, size_t(length));
    s.write_pos += length;
}

bool store_commit(TsStore& s, LogList& log) {
    const WrapDecision w = wrap_decision(s.write_pos);
    if (w == WrapDecision::None) {
        s.valid_end.store(s.write_pos, std::memory_order_release);
        s.commits.ring();
        return false;
    }
    if (w == WrapDecision::ForcedWrap) s.forced_wraps.fetch_add(1, std::memory_order_relaxed);
    const int32_t end = s.write_pos;
    const int32_t gen = s.store_generation.load(std::memory_order_relaxed) + 1;
    s.begin_change();
    s.prev_generation_end.store(end, std::memory_order_relaxed);
    s.valid_end.store(0, std::memory_order_relaxed);
    s.written.store(0, std::memory_order_relaxed);
    s.store_generation.store(gen, std::memory_order_relaxed);
    s.end_change();
    s.write_pos = 0;
    log.add("Prev_Buf_End=" + std::to_string(end));
    s.commits.ring();
    return true;
}

void store_reset(TsStore& s) {
    s.begin_change();
    // A consumer that copies across the reset sees it counted.
    s.resets.fetch_add(1, std::memory_order_relaxed);
    s.prev_generation_end.store(0, std::memory_order_relaxed);
    s.valid_end.store(0, std::memory_order_relaxed);
    s.written.store(0, std::memory_order_relaxed);
    s.store_generation.store(0, std::memory_order_relaxed);
    s.end_change();
    s.write_pos = 0;
    s.commits.ring();
}

bool store_append_is_safe(const TsStore& s, const StoreCursor* const* cursors, size_t count,
                          int32_t length) {
    const StoreView v = s.view();
    const int64_t gen = v.generation;
    const int64_t end = int64_t(s.write_pos) + length;
    const bool wraps = wrap_decision(int32_t(end)) != WrapDecision::None;
    for (size_t i = 0; i < count; ++i) {
        const int64_t p = cursors[i]->progress.load(std::memory_order_acquire);
        const int64_t g = p >> 32;
        const int64_t pos = int32_t(uint32_t(p));
        if (g == gen) {
            // After a wrap this cursor is one generation behind; the next
            // appends are checked against its position then.
            continue;
        }
        if (wraps) return false;  // it would fall two generations behind
        if (g < gen - 1) return false;
        const bool done_with_old = pos >= v.prev_generation_end;
        if (!done_with_old && pos < end) return false;
    }
    return true;
}

}  // namespace zentrio
