#pragma once
// The reading protocol every consumer of the store follows.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "analysis/store/ts_store.h"

namespace zentrio {

class LogList;

struct StoreCursor {
    int32_t read_pos = 0;
    int32_t read_generation = 0;
    bool straddled = false;
    alignas(8) uint8_t packet[kPacketSize] = {};
    // The packet taken where it lies in the store (a take on the writer's
    // own thread), or null when it was copied into `packet`.
    const uint8_t* in_store = nullptr;

    // (generation << 32 | read_pos), published for a writer that applies
    // back-pressure; only the consumer writes it.
    std::atomic<int64_t> progress{0};

    void place(int32_t generation, int32_t pos) {
        read_generation = generation;
        read_pos = pos;
        straddled = false;
        in_store = nullptr;
        publish();
    }
    // The packet just taken.
    const uint8_t* bytes() const { return in_store ? in_store : packet; }
    // After the packet was processed: a straddled packet already moved read_pos.
    void advance() {
        if (!straddled) read_pos += kPacketSize;
        publish();
    }
    void publish() {
        progress.store((int64_t(read_generation) << 32) | uint32_t(read_pos),
                       std::memory_order_release);
    }
};

struct TakeResult {
    bool taken = false;
    bool resynced = false;   // a byte other than 0x47 was skipped to reach this packet
    bool lapped = false;     // the writer had overtaken the cursor; it was re-anchored
    int32_t resync_pos = 0;  // read_pos where the search for a sync byte began
};

// Whether the writer has overwritten bytes a cursor at (generation, pos) has
// yet to read, or reset the store under it: the cursor must re-anchor.
bool cursor_overtaken(const TsStore& store, int32_t generation, int32_t pos);
// After copying bytes from (generation, pos) on, with `view` taken before:
// whether they are still the ones that were committed there (neither
// overwritten nor reset while they were copied).
bool store_bytes_intact(const TsStore& store, const StoreView& view, int32_t generation,
                        int32_t pos);

// One cursor step. min_ahead: bytes that must lie between read_pos and the
// end of valid data in the current generation (188 for the analysis pass,
// ten packets for the decoder). The lapped case is logged to `log` when given.
// Any thread may take packets at any time: the store takes no lock.
TakeResult take_packet(const TsStore& store, StoreCursor& cursor, int32_t min_ahead = kPacketSize,
                       LogList* log = nullptr);
// The same, for a consumer on the writer's own thread: nothing can change
// the bytes while they are read, so the packet is left where it lies
// (cursor.bytes()) unless it straddles the end of a generation.
TakeResult take_packet_slow_as_writer(const TsStore& store, StoreCursor& cursor, int32_t min_ahead,
                                      LogList* log);
inline TakeResult take_packet_as_writer(const TsStore& store, StoreCursor& cursor,
                                        int32_t min_ahead = kPacketSize, LogList* log = nullptr) {
    // The common case, in a few loads: a packet in sync, well inside the
    // generation being written. The writer's positions are this thread's own.
    const int32_t end = store.valid_end.load(std::memory_order_relaxed);
    const uint8_t* at = store.data() + cursor.read_pos;
    if (cursor.read_generation == store.store_generation.load(std::memory_order_relaxed) &&
        end - cursor.read_pos >= std::max(min_ahead, kPacketSize) && *at == 0x47) {
        cursor.straddled = false;
        cursor.in_store = at;
        return {.taken = true};
    }
    return take_packet_slow_as_writer(store, cursor, min_ahead, log);
}

// Writer side (one writer thread).
// Copies one transfer at write_pos.
void store_append(TsStore& store, const uint8_t* data, int32_t length);
// Publishes the appended bytes (valid_end) and applies the wrap rule;
// returns true when it wrapped (a live reader may then make its no-op
// call into the main thread).
bool store_commit(TsStore& store, LogList& log);
// Every start of acquisition.
void store_reset(TsStore& store);

// Back-pressure for a file feeder: true when appending `length` bytes now
// (and any wrap it triggers) overwrites nothing that a cursor has yet to read.
bool store_append_is_safe(const TsStore& store, const StoreCursor* const* cursors, size_t count,
                          int32_t length);

}  // namespace zentrio
