#pragma once
// PCR accuracy samples of the charted PID, handed from the reader to the
// chart feeder, and the chart state both sides share.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace zentrio {

struct pcr_data {
    int32_t accuracy_ns = 0;
    double time = 0;  // date-time value in days: hour 0 with the PCR's minutes, seconds, ms
};

// Bounded: while the charts are paused nobody empties it, and the oldest
// samples go first (the chart shows only the latest anyway).
class PcrQueue {
  public:
    static constexpr size_t kCapacity = 1 << 16;

    void push(const pcr_data& d) {
        std::lock_guard lock(mutex_);
        if (q_.size() == kCapacity) q_.pop_front();
        q_.push_back(d);
    }
    std::vector<pcr_data> take_all() {
        std::lock_guard lock(mutex_);
        std::vector<pcr_data> out(q_.begin(), q_.end());
        q_.clear();
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        q_.clear();
    }
    size_t size() const {
        std::lock_guard lock(mutex_);
        return q_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::deque<pcr_data> q_;
};

struct PcrChartState {
    std::atomic<int32_t> pcr_chart_pid{0};
    std::atomic<int32_t> pcr_sample_count{0};
    std::atomic<int32_t> pcr_plotted{0};
    std::atomic<int32_t> pcr_acc_min{0};
    std::atomic<int32_t> pcr_acc_max{0};

    // PCR list box click (or clear): a new chart run starts at the next sample.
    void select(int32_t pid) {
        pcr_chart_pid = pid;
        pcr_sample_count = 0;
        pcr_plotted = 0;
    }
    void reset() {
        select(0);
        pcr_acc_min = 0;
        pcr_acc_max = 0;
    }
};

}  // namespace zentrio
