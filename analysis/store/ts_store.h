#pragma once
// The transport-stream store: one large buffer the reader appends to and
// three consumers walk with their own cursors. Nothing is locked for it:
// see TsStore. The store never waits for a slow consumer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/bus_fault_guard.h"
#include "core/wake_word.h"

namespace zentrio {

inline constexpr int32_t kStoreSize = 528'482'304;  // 504 MiB
inline constexpr int32_t kSoftWrap = 419'430'400;   // 400 MiB
inline constexpr int32_t kHardWrap = 524'288'000;   // 500 MiB
inline constexpr int32_t kWrapAlign = 1316;         // seven packets, one UDP block
inline constexpr int32_t kMaxTransfer = 4'194'304;  // 4 MiB
inline constexpr int32_t kPacketSize = 188;

enum class WrapDecision { None, Wrap, ForcedWrap };

// Whether a generation ends once write_pos has been reached.
constexpr WrapDecision wrap_decision(int32_t write_pos) {
    if (write_pos < kSoftWrap) return WrapDecision::None;
    if (write_pos >= kHardWrap) return WrapDecision::ForcedWrap;
    return write_pos % kWrapAlign == 0 ? WrapDecision::Wrap : WrapDecision::None;
}

// What a consumer needs of the writer's positions, taken together.
struct StoreView {
    int32_t generation = 0;
    int32_t valid_end = 0;
    int32_t prev_generation_end = 0;
    int32_t written = 0;
    uint32_t resets = 0;
};

struct TsStore {
    // Allocated once and zero-filled; throws std::bad_alloc when it cannot be.
    explicit TsStore(size_t size = kStoreSize);
    TsStore(const TsStore&) = delete;
    TsStore& operator=(const TsStore&) = delete;

    size_t size() const { return size_; }
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }

    // The store has one writer (the reader thread, or the file feeder) and
    // takes no lock: the writer publishes its positions with release
    // stores, consumers read them with acquire loads, and a consumer that
    // copied bytes checks afterwards (store_bytes_intact) that the writer
    // did not overwrite them meanwhile, as a sequence lock does.

    // The writer's own.
    int32_t write_pos = 0;
    // Published by the writer.
    std::atomic<int32_t> valid_end{0};
    std::atomic<int32_t> store_generation{0};
    std::atomic<int32_t> prev_generation_end{0};
    std::atomic<int32_t> forced_wraps{0};
    // The run (MeasuredValues::run_serial) the reader last started the
    // store for: a consumer of a new run waits until it matches.
    std::atomic<uint32_t> reset_serial{0};
    // The end of the bytes the writer is writing or has written in its
    // generation: raised before the bytes change.
    std::atomic<int32_t> written{0};
    // Store resets so far: a reset rewrites generation 0 from its start.
    std::atomic<uint32_t> resets{0};
    // Odd while the writer changes several positions at once (a wrap, a
    // reset): view() then waits and looks again.
    std::atomic<uint32_t> version{0};
    // Rung at each commit and reset: consumers with nothing left to read sleep on it.
    WakeWord commits;

    // The writer's positions as one consistent set.
    StoreView view() const;
    // Writer: announces that the bytes up to `end` of the current
    // generation are about to change.
    void claim(int32_t end);
    // Writer: brackets a change of several positions.
    void begin_change();
    void end_change();

    // Once a file's pages are mapped into the store (the writer's thread):
    // a page the file no longer holds reads as zeros instead of faulting.
    void guard_file_pages();
    // Store pages found cut away from their file and read as zeros.
    uint64_t cut_pages() const { return file_guard_ ? file_guard_->faults() : 0; }

  private:
    struct Unmap {
        size_t size;
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], Unmap> data_;
    size_t size_;
    std::unique_ptr<BusFaultGuard> file_guard_;
};

}  // namespace zentrio
