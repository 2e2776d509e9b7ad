#include "analysis/usb_reader/completion_clock.h"

#include <algorithm>
#include <cstddef>

namespace zentrio {

void CompletionClock::clear() {
    count_ = 0;
    bytes_ = 0;
    last_us_ = 0;
    on_line_ = false;
}

namespace {

// The sighting of [from, to) least late on a line of the given slope.
template <class At>
int64_t least_late(At at, int64_t from, int64_t to, double us_per_byte) {
    int64_t best = from;
    for (int64_t k = from + 1; k < to; ++k) {
        const auto lateness = [&](int64_t i) {
            return double(at(i).seen_us) - double(at(i).bytes) * us_per_byte;
        };
        if (lateness(k) < lateness(best)) best = k;
    }
    return best;
}

}  // namespace

int64_t CompletionClock::complete(int64_t bytes, int64_t seen_us) {
    bytes_ += std::max<int64_t>(bytes, 0);
    ring_[std::size_t(count_ % kWindow)] = {bytes_, seen_us};
    ++count_;
    const auto at = [this](int64_t k) -> const Sighting& {
        return ring_[std::size_t(k % kWindow)];
    };
    const int64_t first = count_ - std::min<int64_t>(count_, kWindow);
    const int64_t newest = count_ - 1;
    int64_t when = seen_us;
    on_line_ = false;
    // The rate comes from the sightings before this one (which may itself
    // be late): between the least late of the older and of the newer half.
    if (newest - first >= kLineSightings - 1) {
        const Sighting& a0 = at(first);
        const Sighting& b0 = at(newest - 1);
        if (b0.seen_us > a0.seen_us && b0.bytes > a0.bytes) {
            double us_per_byte = double(b0.seen_us - a0.seen_us) / double(b0.bytes - a0.bytes);
            const int64_t middle = first + (newest - first) / 2;
            const Sighting& a = at(least_late(at, first, middle, us_per_byte));
            const Sighting& b = at(least_late(at, middle, newest, us_per_byte));
            if (b.seen_us > a.seen_us && b.bytes > a.bytes)
                us_per_byte = double(b.seen_us - a.seen_us) / double(b.bytes - a.bytes);
            const Sighting& base = at(least_late(at, first, count_, us_per_byte));
            when = base.seen_us + int64_t(double(bytes_ - base.bytes) * us_per_byte);
            on_line_ = true;
        }
    }
    when = std::clamp(when, std::min(last_us_, seen_us), seen_us);
    last_us_ = when;
    return when;
}

}  // namespace zentrio
