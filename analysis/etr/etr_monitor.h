#pragma once
// The four indicator lists as data (what the widget shows), their refresh
// and reset, and the monitor thread that drives the refresh.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/etr/etr_counters.h"
#include "core/worker_thread.h"

namespace zentrio {

class Clock;
class MainThreadCaller;
struct MeasuredValues;

enum EtrImage : uint8_t { kEtrImageOk = 0, kEtrImageError = 1, kEtrImageInactive = 2 };

struct EtrRow {
    std::string_view text;
    uint8_t image = kEtrImageInactive;
    int64_t count = 0;
    std::string count_text() const { return std::to_string(count); }
};

// Main thread only (refresh and reset); the widget reads rows after `changed`.
class EtrListModel {
  public:
    static constexpr int kLists = 4;
    static constexpr int kHoldOffTicks = 20;

    EtrListModel();

    const std::vector<EtrRow>& list(int i) const { return lists_[size_t(i)]; }
    // Popup menu "Reset" is offered only while the lists are active.
    bool reset_menu_enabled() const { return active_; }
    std::atomic<bool> etr_display_enabled{false};

    // Every row image 0 (active) or 2, counts "0"; zeroes every counter.
    void reset_etr_lists(bool active, EtrCounters& counters);
    // One list per tick in turn: list (tick mod 4); nothing while display is disabled.
    // Returns the list index refreshed, or -1.
    int refresh(uint32_t tick, const EtrCounters& counters);

    // Called after a list changed (index, or -1 for all).
    std::function<void(int)> changed;

  private:
    std::array<std::vector<EtrRow>, kLists> lists_;
    bool active_ = false;
};

// Refreshes one list every 500 ms through the main thread; enables the
// display after 20 ticks (about ten seconds) of acquisition.
class TEtrThread final : public WorkerThread {
  public:
    TEtrThread(EtrListModel& model, const EtrCounters& counters, const MeasuredValues& values,
               MainThreadCaller& caller, int period_ms = 500);
    ~TEtrThread() override;

  protected:
    void execute() override;

  private:
    EtrListModel& model_;
    const EtrCounters& counters_;
    const MeasuredValues& values_;
    MainThreadCaller& caller_;
    int period_ms_;
};

}  // namespace zentrio
