#include "output/tv/presentation_clock.h"

namespace zentrio {

void PresentationClock::arrived(int64_t pts_us, int64_t arrival_us) {
    const int64_t wanted = arrival_us - pts_us + kPresentationLeadUs;
    if (!anchored_) {
        offset_us_ = wanted;
        anchored_ = true;
        return;
    }
    const int64_t due = pts_us + offset_us_;
    if (due < arrival_us - kScheduleJumpUs || due > arrival_us + kScheduleJumpUs) {
        offset_us_ = wanted;
        ++restarts_;
    } else if (wanted > offset_us_) {
        // Late (or nearly): everything waits a little longer from now on.
        offset_us_ = wanted;
    }
}

}  // namespace zentrio
