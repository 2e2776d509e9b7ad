/*
 * Owns the per-PID records and the set of PMT PIDs; both ignore PIDs above 8191 and a PID already
 * present.
 */
#include "analysis/store/pid_list.h"

namespace zentrio {

pid_record* PidList::insert(uint16_t pid) {
    if (pid >= kPidCount) return nullptr;
    if (index_[pid]) return index_[pid];
    auto rec = std::make_unique<pid_record>();
    rec->pid = pid;
    index_[pid] = rec.get();
    records_.push_back(std::move(rec));
    return index_[pid];
}

void PidList::clear() {
    records_.clear();
    index_.fill(nullptr);
}

void PmtPidList::add(uint16_t pid) {
    if (pid >= 8192 || contains(pid)) return;
    // Bit pid&63 of word pid>>6: PID 100 sets bit 36 of word 1.
    bits_[pid >> 6].fetch_or(uint64_t(1) << (pid & 63), std::memory_order_relaxed);
    order_.push_back(pid);
}

void PmtPidList::clear() {
    for (auto& word : bits_) word.store(0, std::memory_order_relaxed);
    order_.clear();
}

}  // namespace zentrio
