#pragma once
// What the PCR charts need from the PCR measurement: the queued samples of
// the charted PID and the run values the reader and the list box share.
// AnalysisPcrFeed reads the reader's queue; PcrSampleQueue is a plain one.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "analysis/rates/pcr_queue.h"

namespace zentrio {

struct PcrSample {
    int32_t accuracy_ns = 0;
    // PCR time as time of day within one hour, in milliseconds.
    double time_ms = 0;
};

class PcrFeed {
  public:
    virtual ~PcrFeed() = default;
    virtual size_t queued() const = 0;
    // Takes at most `max` samples from the front of the queue.
    virtual std::vector<PcrSample> take(size_t max) = 0;
    virtual int32_t plotted() const = 0;
    virtual void set_plotted(int32_t n) = 0;
    virtual int32_t acc_min() const = 0;
    virtual int32_t acc_max() const = 0;
    virtual uint16_t chart_pid() const = 0;
    // The PCR list box click: chart this PID from its next PCR on.
    virtual void select_pid(uint16_t pid) = 0;
};

class PcrSampleQueue final : public PcrFeed {
  public:
    void push(const PcrSample& s);
    void set_acc_range(int32_t min_ns, int32_t max_ns);

    size_t queued() const override;
    std::vector<PcrSample> take(size_t max) override;
    int32_t plotted() const override;
    void set_plotted(int32_t n) override;
    int32_t acc_min() const override;
    int32_t acc_max() const override;
    uint16_t chart_pid() const override;
    void select_pid(uint16_t pid) override;

  private:
    mutable std::mutex mutex_;
    std::deque<PcrSample> samples_;
    int32_t plotted_ = 0;
    int32_t acc_min_ = 0;
    int32_t acc_max_ = 0;
    uint16_t chart_pid_ = 0;
};

// The reader's samples (pcr_queue) and chart state (pcr_chart) of one
// analysis. Used on the main thread only; samples taken out of the queue
// but not yet plotted wait here.
class AnalysisPcrFeed final : public PcrFeed {
  public:
    AnalysisPcrFeed(PcrQueue& queue, PcrChartState& chart) : queue_(queue), chart_(chart) {}

    size_t queued() const override;
    std::vector<PcrSample> take(size_t max) override;
    int32_t plotted() const override { return chart_.pcr_plotted.load(); }
    void set_plotted(int32_t n) override { chart_.pcr_plotted = n; }
    int32_t acc_min() const override { return chart_.pcr_acc_min.load(); }
    int32_t acc_max() const override { return chart_.pcr_acc_max.load(); }
    uint16_t chart_pid() const override {
        return static_cast<uint16_t>(chart_.pcr_chart_pid.load());
    }
    // The reader empties its queue at the new PID's first sample.
    void select_pid(uint16_t pid) override;

  private:
    void pull() const;

    PcrQueue& queue_;
    PcrChartState& chart_;
    mutable std::deque<PcrSample> pending_;
};

}  // namespace zentrio
