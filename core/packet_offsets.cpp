/*
 * Keeps a sorted list of running skip totals, one entry per packet that had bytes skipped in front
 * of it. offset_of binary-searches for the last entry at or before the packet and adds that
 * entry's total to packet * 188.
 */
#include "core/packet_offsets.h"

#include <algorithm>

namespace zentrio {

namespace {
constexpr int64_t kPacketBytes = 188;
}  // namespace

void PacketOffsets::add_gap(int64_t packet, int64_t bytes) {
    if (packet < 0 || bytes <= 0) return;
    std::lock_guard lock(mutex_);
    const int64_t before = gaps_.empty() ? 0 : gaps_.back().skipped_before;
    if (!gaps_.empty() && gaps_.back().packet >= packet) {
        // Skips noted out of order would break the search: only the same
        // packet's may add up.
        if (gaps_.back().packet == packet) gaps_.back().skipped_before += bytes;
        return;
    }
    // Example: with a gap of (0, 10), add_gap(5, 4) stores (5, 14), and offset_of(7) is 7 * 188 +
    // 14 = 1330.
    gaps_.push_back({packet, before + bytes});
}

int64_t PacketOffsets::offset_of(int64_t packet) const {
    if (packet < 0) return -1;
    std::lock_guard lock(mutex_);
    const auto after = std::upper_bound(gaps_.begin(), gaps_.end(), packet,
                                        [](int64_t p, const Gap& g) { return p < g.packet; });
    const int64_t skipped = after == gaps_.begin() ? 0 : std::prev(after)->skipped_before;
    return packet * kPacketBytes + skipped;
}

void PacketOffsets::clear() {
    std::lock_guard lock(mutex_);
    gaps_.clear();
}

}  // namespace zentrio
