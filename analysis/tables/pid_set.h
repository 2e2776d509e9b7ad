#pragma once
// A set of PIDs written by one thread (the main thread's PMT dissection)
// and tested by another (the decoder, for every packet): membership is a
// lock-free bit test, the ordered list has a small lock of its own.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zentrio {

class PidSet {
public:
    bool contains(uint16_t pid) const {
        return pid < 8192 &&
               ((bits_[pid >> 6].load(std::memory_order_acquire) >> (pid & 63)) & 1) != 0;
    }
    // Returns false when the PID was there already.
    bool add(uint16_t pid);
    void clear();
    // In order of addition.
    std::vector<uint16_t> pids() const;
    size_t size() const;

private:
    std::array<std::atomic<uint64_t>, 128> bits_{};
    mutable std::mutex mutex_;
    std::vector<uint16_t> order_;
};

}  // namespace zentrio
