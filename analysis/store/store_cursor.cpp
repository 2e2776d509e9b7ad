#include "analysis/store/store_cursor.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "core/log_list.h"

namespace zentrio {

bool cursor_overtaken(const TsStore& s, int32_t generation, int32_t pos) {
    const int32_t gen = s.store_generation;
    // An append not yet committed has already overwritten the old
    // generation's bytes up to write_pos.
    const int32_t written = std::max(s.valid_end, s.write_pos);
    return generation < gen - 1 || generation > gen ||
           (generation == gen - 1 && pos < s.prev_generation_end && pos < written);
}

namespace {

// One step of the reading protocol; the caller holds store_lock or is the writer.
TakeResult take(TsStore& s, StoreCursor& c, int32_t min_ahead, LogList* log) {
    TakeResult r;
    c.straddled = false;
    const int32_t gen = s.store_generation;

    // The writer has overwritten what this cursor still had to read: re-anchor
    // at the oldest bytes that are still whole, the start of this generation.
    if (cursor_overtaken(s, c.read_generation, c.read_pos)) {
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
        read_end = s.prev_generation_end;
        if (c.read_pos >= read_end) {
            c.read_generation += 1;
            c.read_pos = 0;
            read_end = s.valid_end;
            if (read_end - c.read_pos < std::max(min_ahead, kPacketSize)) return r;
        }
    } else {
        read_end = s.valid_end;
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
        std::memcpy(c.packet, d + c.read_pos, kPacketSize);
        r.taken = true;
    } else if (c.read_generation < gen && avail + s.valid_end >= kPacketSize) {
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

TakeResult take_packet(TsStore& s, std::shared_mutex& lock, StoreCursor& c, int32_t min_ahead,
                       LogList* log) {
    std::shared_lock guard(lock);
    return take(s, c, min_ahead, log);
}

TakeResult take_packet_as_writer(TsStore& s, StoreCursor& c, int32_t min_ahead, LogList* log) {
    return take(s, c, min_ahead, log);
}

void store_append(TsStore& s, std::shared_mutex& lock, const uint8_t* data, int32_t length) {
    std::unique_lock guard(lock);
    if (length <= 0) return;
    // The wrap rule keeps write_pos + one transfer inside the store; refuse
    // rather than write past its end should a caller break that.
    if (size_t(s.write_pos) + size_t(length) > s.size()) return;
    std::memcpy(s.data() + s.write_pos, data, size_t(length));
    s.write_pos += length;
}

bool store_commit(TsStore& s, std::shared_mutex& lock, LogList& log) {
    std::unique_lock guard(lock);
    s.valid_end = s.write_pos;
    const WrapDecision w = wrap_decision(s.write_pos);
    if (w == WrapDecision::None) {
        guard.unlock();  // the woken consumer's first step takes the lock
        s.commits.ring();
        return false;
    }
    if (w == WrapDecision::ForcedWrap) ++s.forced_wraps;
    ++s.store_generation;
    s.prev_generation_end = s.valid_end;
    s.write_pos = s.valid_end = 0;
    log.add("Prev_Buf_End=" + std::to_string(s.prev_generation_end));
    guard.unlock();
    s.commits.ring();
    return true;
}

void store_reset(TsStore& s, std::shared_mutex& lock) {
    std::unique_lock guard(lock);
    s.store_generation = s.valid_end = s.write_pos = 0;
    s.prev_generation_end = 0;
    s.commits.ring();
}

bool store_append_is_safe(const TsStore& s, std::shared_mutex& lock,
                          const StoreCursor* const* cursors, size_t count, int32_t length) {
    std::shared_lock guard(lock);
    const int64_t gen = s.store_generation;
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
        const bool done_with_old = pos >= s.prev_generation_end;
        if (!done_with_old && pos < end) return false;
    }
    return true;
}

}  // namespace zentrio
