/*
 * Keeps the last kTransfers transfers in a ring, each with its store generation, byte range and
 * times. arrival_us walks from the last hit to the transfer holding the byte. It takes the oldest
 * or newest time outside the ring and interpolates linearly inside it.
 */
#include "analysis/usb_reader/transfer_timeline.h"

#include <algorithm>

namespace zentrio {

void TransferTimeline::add(int32_t generation, int32_t begin, int32_t end, int64_t start_us,
                           int64_t end_us) {
    if (end <= begin) return;
    ring_[size_t(next_ % kTransfers)] = {generation, begin, end, start_us,
                                         std::max(start_us, end_us)};
    ++next_;
    count_ = std::min(count_ + 1, kTransfers);
}

void TransferTimeline::clear() {
    next_ = 0;
    count_ = 0;
    hint_ = 0;
}

std::optional<int64_t> TransferTimeline::arrival_us(int32_t generation, int32_t end) {
    if (count_ == 0) return std::nullopt;
    const auto before = [&](const Transfer& t) {
        return generation < t.generation || (generation == t.generation && end <= t.begin);
    };
    const auto after = [&](const Transfer& t) {
        return generation > t.generation || (generation == t.generation && end > t.end);
    };
    const int64_t oldest = next_ - count_;
    const int64_t newest = next_ - 1;
    // The analysis walks the store forwards: start where the last packet was found.
    int64_t s = std::clamp(hint_, oldest, newest);
    while (s > oldest && before(at(s))) --s;
    while (s < newest && after(at(s))) ++s;
    hint_ = s;
    const Transfer& t = at(s);
    if (before(t)) return t.start_us;
    if (after(t)) return t.end_us;
    // e.g. bytes [0, 1000) received from 100 to 200 us give end 250 the time 125.
    return t.start_us + (t.end_us - t.start_us) * int64_t(end - t.begin) / int64_t(t.end - t.begin);
}

}  // namespace zentrio
