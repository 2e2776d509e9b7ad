#pragma once
// RFThread: polls the front end while a run lasts. Status passes and work
// passes alternate; a work pass reads constellation samples in bursts of
// 20, or the echoes (equalizer taps for cable and satellite) and, while
// the "FFT" view is shown, the spectrum; after each work pass the RF
// displays are refreshed with a synchronous call into the main thread,
// which also carries the lock state to the run control. After a lock
// change the displays stop refreshing 500 ms later until lock returns.
#include <cstdint>
#include <functional>

#include "core/clock.h"
#include "core/main_thread_caller.h"
#include "core/worker_thread.h"
#include "frontend/driver_interface/front_end_driver.h"
#include "frontend/rf/rf_reads.h"
#include "frontend/rf/rf_shared.h"

namespace zentrio::frontend {

inline constexpr int kIqBurst = 20;
inline constexpr int kIqGapMs = 10;
// The displays go on for this long after the lock state changed.
inline constexpr uint32_t kUnstableDisplayMs = 500;
// IQ capture point: DVB-T2 has its own.
inline constexpr int kT2CapturePoint = 2, kCapturePoint = 6;

// What the thread calls on the main thread (each synchronously; the
// thread waits, so what it hands over stays valid during the call).
struct RfDisplayPort {
    // Refresh: `stable` is the lock state the run control follows.
    std::function<void(bool relayout, bool stable, const RfReads& reads)> update_rf_display;
    // The constellation and echo views start over (thread start, relock).
    std::function<void(const FrontEndStatus& status)> reset_rf_views;
    // The spectrum view shows "Buffering..." while a read runs.
    std::function<void()> show_buffering;
};

struct RfThreadOptions {
    Clock* clock = nullptr;                // null: the steady clock
    std::function<void(int ms)> sleep_ms;  // empty: real sleeps
};

class RFThread final : public WorkerThread {
  public:
    // front_end: the driver, or null while the receiver is gone.
    RFThread(std::function<FrontEndDriver*()> front_end, RfShared& shared, MainThreadCaller& caller,
             RfDisplayPort display, RfThreadOptions options = {});
    ~RFThread() override;

  protected:
    void execute() override;

  private:
    void capture_setup(FrontEndDriver& fe);
    void status_pass(FrontEndDriver& fe, bool& first);
    void work_pass(FrontEndDriver& fe);
    void read_iq_burst(FrontEndDriver& fe);
    void read_profile(FrontEndDriver& fe);
    void read_display_values(FrontEndDriver& fe);
    bool call(const std::function<void()>& fn);
    void sleep_ms(int ms);
    uint32_t now() const { return clock_->tick_ms(); }

    std::function<FrontEndDriver*()> front_end_;
    RfShared& shared_;
    MainThreadCaller& caller_;
    RfDisplayPort display_;
    SteadyClock steady_;
    Clock* clock_;
    std::function<void(int)> sleep_;

    RfReads reads_;  // the status record and what the displays add to it
    int prev_demod_lock_ = -1, prev_fec_lock_ = -1;
    bool relayout_ = true;
    bool stable_ = true;
    uint32_t lock_change_tick_ = 0;
    int phase_ = 2;  // the first work pass reads samples
};

}  // namespace zentrio::frontend
