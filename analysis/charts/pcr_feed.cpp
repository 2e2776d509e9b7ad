/*
 * Implements both PCR chart feeds. PcrSampleQueue guards every field with one mutex, so one thread
 * can push samples and set the accuracy range while another reads and takes them. AnalysisPcrFeed
 * leaves the counters in the shared chart state. On each queued or take call it drains the
 * reader's queue into its own pending list, converting each entry into a PcrSample.
 */
#include "analysis/charts/pcr_feed.h"

#include <algorithm>

namespace zentrio {

void PcrSampleQueue::push(const PcrSample& s) {
    std::lock_guard lock(mutex_);
    samples_.push_back(s);
}

void PcrSampleQueue::set_acc_range(int32_t min_ns, int32_t max_ns) {
    std::lock_guard lock(mutex_);
    acc_min_ = min_ns;
    acc_max_ = max_ns;
}

size_t PcrSampleQueue::queued() const {
    std::lock_guard lock(mutex_);
    return samples_.size();
}

// Copies the first n samples, then erases them from the front, so the order is kept. With max 0 or
// an empty queue it returns an empty vector.
std::vector<PcrSample> PcrSampleQueue::take(size_t max) {
    std::lock_guard lock(mutex_);
    const size_t n = std::min(max, samples_.size());
    std::vector<PcrSample> out(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n));
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

int32_t PcrSampleQueue::plotted() const {
    std::lock_guard lock(mutex_);
    return plotted_;
}

void PcrSampleQueue::set_plotted(int32_t n) {
    std::lock_guard lock(mutex_);
    plotted_ = n;
}

int32_t PcrSampleQueue::acc_min() const {
    std::lock_guard lock(mutex_);
    return acc_min_;
}

int32_t PcrSampleQueue::acc_max() const {
    std::lock_guard lock(mutex_);
    return acc_max_;
}

uint16_t PcrSampleQueue::chart_pid() const {
    std::lock_guard lock(mutex_);
    return chart_pid_;
}

// The PID, plotted count, queued samples and range are all reset under one lock, so a taker never
// sees the new PID alongside the old PID's samples or range.
void PcrSampleQueue::select_pid(uint16_t pid) {
    std::lock_guard lock(mutex_);
    chart_pid_ = pid;
    plotted_ = 0;
    samples_.clear();
    acc_min_ = acc_max_ = 0;
}

namespace {
// Scales d.time by the milliseconds in a day: a time of 0.5 becomes 43,200,000 ms.
constexpr double kDayMs = 86'400'000.0;
}

// Const because queued() is const. It always drains the whole reader queue into the mutable
// pending_ list, which then holds the samples until they are taken.
void AnalysisPcrFeed::pull() const {
    for (const pcr_data& d : queue_.take_all())
        pending_.push_back({d.accuracy_ns, d.time * kDayMs});
}

size_t AnalysisPcrFeed::queued() const {
    pull();
    return pending_.size();
}

// With 4 samples pending and max 10, all 4 are returned and pending_ is left empty.
std::vector<PcrSample> AnalysisPcrFeed::take(size_t max) {
    pull();
    const size_t n = std::min(max, pending_.size());
    std::vector<PcrSample> out(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

// Samples already pulled for the previous PID are dropped, so none of them reach the new PID's
// chart.
void AnalysisPcrFeed::select_pid(uint16_t pid) {
    chart_.select(pid);
    pending_.clear();
}

}  // namespace zentrio
