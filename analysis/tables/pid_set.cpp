/*
 * Keeps PIDs below 8192 once each: writers and list reads take the mutex, while contains tests the
 * bit array without it.
 */
#include "analysis/tables/pid_set.h"

namespace zentrio {

bool PidSet::add(uint16_t pid) {
    if (pid >= 8192) return false;
    std::lock_guard lock(mutex_);
    if (contains(pid)) return false;
    order_.push_back(pid);
    // PID 100 lands in word 1 (100 >> 6), bit 36 (100 & 63).
    bits_[pid >> 6].fetch_or(uint64_t(1) << (pid & 63), std::memory_order_release);
    return true;
}

void PidSet::clear() {
    std::lock_guard lock(mutex_);
    for (auto& b : bits_) b.store(0, std::memory_order_release);
    order_.clear();
}

std::vector<uint16_t> PidSet::pids() const {
    std::lock_guard lock(mutex_);
    return order_;
}

size_t PidSet::size() const {
    std::lock_guard lock(mutex_);
    return order_.size();
}

}  // namespace zentrio
