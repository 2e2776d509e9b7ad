/*
 * Keeps the last three millisecond values in a sliding window and checks whether the two steps
 * between them differ in whole numbers, counting a step that does not rise as a wrap past 1000.
 */
#include "present/dissect/dissect_context.h"

namespace zentrio {

bool MipHistory::Push(double ms) {
    if (count_ == values_.size()) {
        values_[0] = values_[1];
        values_[1] = values_[2];
        values_[2] = ms;
    } else {
        values_[count_++] = ms;
    }
    return count_ == values_.size();
}

bool MipTimingStepsDiffer(double oldest, double middle, double newest) {
    // Example: oldest 990 and middle 10 give 10 + 1000 - 990 = 20; equal values give a step of
    // 1000.
    const double step1 = middle > oldest ? middle - oldest : middle + 1000 - oldest;
    const double step2 = newest > middle ? newest - middle : newest + 1000 - middle;
    return static_cast<long long>(step1) != static_cast<long long>(step2);
}

}  // namespace zentrio
