#pragma once
// The transport-stream store: one large buffer the reader appends to and
// three consumers walk with their own cursors. Bookkeeping is guarded by
// store_lock; the store never waits for a slow consumer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>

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

struct TsStore {
    // Allocated once and zero-filled; throws std::bad_alloc when it cannot be.
    explicit TsStore(size_t size = kStoreSize);
    TsStore(const TsStore&) = delete;
    TsStore& operator=(const TsStore&) = delete;

    size_t size() const { return size_; }
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }

    // All guarded by store_lock.
    int32_t write_pos = 0;
    int32_t valid_end = 0;
    int32_t store_generation = 0;
    int32_t prev_generation_end = 0;
    int32_t forced_wraps = 0;
    // The run (MeasuredValues::run_serial) the reader last started the
    // store for: a consumer of a new run waits until it matches.
    uint32_t reset_serial = 0;
    // Rung at each commit and reset: consumers with nothing left to read sleep on it.
    WakeWord commits;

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
