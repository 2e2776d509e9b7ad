#include "frontend/rf/rf_statistics.h"

namespace zentrio::frontend {

void RfStatistics::add(const std::array<std::optional<double>, kRfQuantities>& values) {
    ++rf_update_count_;
    for (size_t k = 0; k < kRfQuantities; ++k) {
        if (!values[k]) continue;
        const double v = *values[k];
        RfStatistic& s = stats_[k];
        // A CBER of 0 counted nothing: it never becomes the minimum.
        const bool may_be_min = k != size_t(RfQuantity::Cber) || v != 0;
        ++s.count;
        if (s.count <= kSeedRefreshes) {
            if (may_be_min) s.min = v;
            s.sum = s.max = v;
            continue;
        }
        // The CBER's minimum is the smallest non-zero value, whenever it comes.
        const bool unset = k == size_t(RfQuantity::Cber) && s.min == 0;
        if (may_be_min && (v < s.min || unset)) {
            s.min = v;
        } else if (v >= s.max) {
            s.max = v;
        }
        s.sum = s.count == kSeedRefreshes + 1 ? v : s.sum + v;
    }
}

void RfStatistics::clear() {
    stats_ = {};
    rf_update_count_ = 0;
}

}  // namespace zentrio::frontend
