#pragma once
// The reading protocol every consumer of the store follows.
#include <atomic>
#include <cstdint>
#include <shared_mutex>

#include "analysis/store/ts_store.h"

namespace zentrio {

class LogList;

struct StoreCursor {
    int32_t read_pos = 0;
    int32_t read_generation = 0;
    bool straddled = false;
    alignas(8) uint8_t packet[kPacketSize] = {};

    // (generation << 32 | read_pos), published for a writer that applies
    // back-pressure; only the consumer writes it.
    std::atomic<int64_t> progress{0};

    void place(int32_t generation, int32_t pos) {
        read_generation = generation;
        read_pos = pos;
        straddled = false;
        publish();
    }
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

// One cursor step. min_ahead: bytes that must lie between read_pos and the
// end of valid data in the current generation (188 for the analysis pass,
// ten packets for the decoder). The lapped case is logged to `log` when given.
TakeResult take_packet(TsStore& store, std::shared_mutex& store_lock, StoreCursor& cursor,
                       int32_t min_ahead = kPacketSize, LogList* log = nullptr);
// The same step for a consumer on the writer's own thread (the analysis pass
// beside the reader or the file feeder): the store changes only on that
// thread, so it reads it without taking store_lock.
TakeResult take_packet_as_writer(TsStore& store, StoreCursor& cursor,
                                 int32_t min_ahead = kPacketSize, LogList* log = nullptr);

// Writer side (the reader thread is the only writer).
// Copies one transfer at write_pos (store_lock exclusive) and publishes it.
void store_append(TsStore& store, std::shared_mutex& store_lock, const uint8_t* data,
                  int32_t length);
// Sets valid_end and applies the wrap rule; returns true when it wrapped (the
// caller then makes its no-op call into the main thread, outside the lock).
bool store_commit(TsStore& store, std::shared_mutex& store_lock, LogList& log);
// Every start of acquisition.
void store_reset(TsStore& store, std::shared_mutex& store_lock);

// Back-pressure for a file feeder: true when appending `length` bytes now
// (and any wrap it triggers) overwrites nothing that a cursor has yet to read.
bool store_append_is_safe(const TsStore& store, std::shared_mutex& store_lock,
                          const StoreCursor* const* cursors, size_t count, int32_t length);

}  // namespace zentrio
