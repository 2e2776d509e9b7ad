/*
 * Raises the nice value five steps, no lower than -20, and restore puts back the saved value.
 */
#include "app/acquisition/process_priority.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace zentrio {

namespace {
// "Above normal": five nice steps up.
constexpr int kRaiseSteps = 5;
constexpr int kHighestNice = -20;
}  // namespace

void ProcessPriority::raise() {
    if (raised_) return;
    errno = 0;
    const int old = getpriority(PRIO_PROCESS, 0);
    // getpriority may return -1 as a real value, so failure shows only in errno, cleared first.
    if (errno != 0) return;
    saved_nice_ = old;
    // A failed set leaves raised_ false, so restore changes nothing.
    raised_ = setpriority(PRIO_PROCESS, 0, std::max(kHighestNice, old - kRaiseSteps)) == 0;
}

void ProcessPriority::restore() {
    if (raised_) (void)setpriority(PRIO_PROCESS, 0, saved_nice_);
    raised_ = false;
}

}  // namespace zentrio
