/*
 * Runs the RF thread against a mocked driver whose answers come from simple lambdas, with the
 * thread's calls into the main thread served by a headless caller that the test pumps. RfThreadRig
 * records every display refresh, reset and buffering notice. By default it drives a manual clock
 * that each sleep advances, so timing rules are checked in simulated milliseconds, while a real 20
 * second deadline only guards against hangs. The tests cover the first refreshes after start, IQ
 * bursts, echoes and PLPs, the FFT page's spectrum, lock loss and relock, stopping during slow
 * reads, and a receiver without IQ capture.
 */
#include "frontend/rf/rf_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "frontend/driver_interface/front_end_codes.h"
#include "tests/frontend/configurations/mock_driver.h"

namespace zentrio::frontend {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

// Holds one recorded call of update_rf_display, with the status it carried.
struct Refresh {
    bool relayout, stable;
    FrontEndStatus status;
};

// Reports three PLPs so the PLP reads can be counted; lock follows the flag.
FrontEndStatus t2_status(bool locked) {
    FrontEndStatus s;
    s.standard = standard::kDvbT2;
    s.demod_lock = s.fec_lock = locked ? 1 : 0;
    s.t2_num_plp = 3;
    return s;
}

// The RF thread over a mocked driver, its calls served by this thread.
class RfThreadRig {
  public:
    RfThreadRig() {
        // read_status loads the atomic locked flag on each call, so a test can drop or restore
        // lock while the thread runs.
        ON_CALL(driver, read_status(_)).WillByDefault([this](FrontEndStatus& s) {
            s = t2_status(locked.load());
            return 0;
        });
        ON_CALL(driver, read_iq_sample(_, _)).WillByDefault([](int32_t& i, int32_t& q) {
            i = 100;
            q = -100;
            return 0;
        });
        // A read_echoes result of 1 leaves one echo set for take_echoes to return.
        ON_CALL(driver, read_echoes(_)).WillByDefault(Return(1));
        ON_CALL(driver, read_plp_info(_, _)).WillByDefault(Return(0));
    }

    // With fake_time false, no clock or sleep is passed, so the thread keeps its defaults; the
    // slow front end test needs this.
    void start(bool fake_time = true) {
        RfDisplayPort port;
        port.update_rf_display = [this](bool relayout, bool stable, const RfReads& r) {
            refreshes.push_back({relayout, stable, r.status});
            // Keeps only the PLP count of the latest refresh.
            plp_reads = r.plps.size();
        };
        port.reset_rf_views = [this](const FrontEndStatus&) { ++resets; };
        port.show_buffering = [this] { ++buffering; };
        RfThreadOptions options;
        if (fake_time) {
            options.clock = &clock;
            // Each sleep advances the manual clock by its length and yields, so simulated time
            // moves as fast as the thread loops.
            options.sleep_ms = [this](int ms) {
                clock.advance_ms(ms);
                std::this_thread::yield();
            };
        }
        thread =
            std::make_unique<RFThread>([this] { return &driver; }, shared, caller, port, options);
    }

    // Serves the thread's calls until `done` holds (a hang fails the test).
    template <typename F>
    bool serve_until(F done) {
        // Real time bounds the wait even when the thread runs on the manual clock.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            caller.process_pending(5);
        }
        return true;
    }

    void stop() {
        // terminate only asks the thread to stop; it may still need calls served before it reports
        // finished, hence the serving loop before it is destroyed.
        thread->terminate();
        serve_until([this] { return thread->finished(); });
        thread.reset();
    }

    NiceMock<fakes::MockDriver> driver;
    std::atomic<bool> locked{true};
    RfShared shared;
    HeadlessMainThreadCaller caller;
    ManualClock clock;
    std::vector<Refresh> refreshes;
    size_t plp_reads = 0;
    int resets = 0, buffering = 0;
    std::unique_ptr<RFThread> thread;
};

TEST(RfThread, PassesBurstsAndRefreshes) {
    RfThreadRig rig;
    // The default subpage is not the FFT page, so the spectrum is never read, while capture is set
    // up exactly once at the T2 capture point.
    EXPECT_CALL(rig.driver, iq_capture_setup(kT2CapturePoint)).Times(1);
    EXPECT_CALL(rig.driver, read_spectrum(_, _)).Times(0);
    rig.start();
    ASSERT_TRUE(rig.serve_until([&] { return rig.refreshes.size() >= 4; }));
    rig.thread->terminate();
    ASSERT_TRUE(rig.serve_until([&] { return rig.thread->finished(); }));
    EXPECT_TRUE(rig.shared.rf_thread_done.load());
    // There is one view reset for the one lock, and only the first refresh asks for a relayout.
    EXPECT_EQ(rig.resets, 1);
    EXPECT_TRUE(rig.refreshes[0].relayout);
    EXPECT_TRUE(rig.refreshes[0].stable);
    EXPECT_FALSE(rig.refreshes[1].relayout);
    // Three PLP reads match t2_num_plp in the mocked status.
    EXPECT_EQ(rig.plp_reads, 3u);
    // The set-up's 20 samples and one burst of 20 per two work passes.
    const size_t samples = rig.shared.take_iq().size();
    // Samples arrive in whole bursts, at least two of them.
    EXPECT_EQ(samples % kIqBurst, 0u);
    EXPECT_GE(samples, size_t(2 * kIqBurst));
    EchoBuffer echoes;
    EXPECT_TRUE(rig.shared.take_echoes(echoes));
    EXPECT_EQ(echoes.count, 1);
    rig.thread.reset();
}

TEST(RfThread, SpectrumOnlyForTheFftView) {
    RfThreadRig rig;
    // On the FFT page with a DVB-S2 status, the thread reads the spectrum and the equalizer and
    // shows buffering at least once.
    rig.shared.rf_subpage = kFftPage;
    EXPECT_CALL(rig.driver, read_spectrum(false, _)).Times(::testing::AtLeast(1));
    ON_CALL(rig.driver, read_status(_)).WillByDefault([](FrontEndStatus& s) {
        s = t2_status(true);
        s.standard = standard::kDvbS2;
        return 0;
    });
    EXPECT_CALL(rig.driver, read_equalizer(_)).Times(::testing::AtLeast(1));
    rig.start();
    ASSERT_TRUE(rig.serve_until([&] { return rig.refreshes.size() >= 3; }));
    rig.stop();
    EXPECT_GE(rig.buffering, 1);
    SpectrumRead spectrum;
    EXPECT_TRUE(rig.shared.take_spectrum(spectrum));
}

TEST(RfThread, LockLossStopsTheDisplaysAfter500msAndRelockStartsOver) {
    RfThreadRig rig;
    rig.start();
    ASSERT_TRUE(rig.serve_until([&] { return rig.refreshes.size() >= 2; }));
    // Dropping lock makes the following status reads report no lock.
    rig.locked = false;
    // Unstable refreshes only while the change is younger than 500 ms.
    ASSERT_TRUE(rig.serve_until([&] { return !rig.refreshes.back().stable; }));
    const uint32_t lost_at = rig.clock.tick_ms();
    // Waits 2000 simulated ms past the first unstable refresh, well beyond the 500 ms window, so
    // unstable refreshes must have stopped by then.
    ASSERT_TRUE(rig.serve_until([&] { return rig.clock.tick_ms() - lost_at > 2000; }));
    size_t unstable = 0;
    for (const Refresh& r : rig.refreshes) unstable += r.stable ? 0 : 1;
    // More than ten shows that unstable refreshes kept coming for a while; fewer than 60 shows
    // that they stopped.
    EXPECT_GT(unstable, 10u);
    EXPECT_LT(unstable, 60u);  // 10 ms a pass: at most 50 passes in 500 ms
    const size_t before = rig.refreshes.size();
    rig.locked = true;
    ASSERT_TRUE(rig.serve_until([&] { return rig.refreshes.size() > before; }));
    // The first refresh after relock starts over like the first one after start: it is stable and
    // relaid out, and the views get a second reset.
    EXPECT_TRUE(rig.refreshes[before].stable);
    EXPECT_TRUE(rig.refreshes[before].relayout);
    EXPECT_EQ(rig.resets, 2);
    rig.stop();
}

TEST(RfThread, StopsWhileTheFrontEndIsSlow) {
    RfThreadRig rig;
    // Every read takes 40 ms, as an I2C read through a busy USB bus might.
    auto slow = [](auto result) {
        return [result](auto&&...) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            return result;
        };
    };
    ON_CALL(rig.driver, read_iq_sample(_, _)).WillByDefault(slow(0));
    ON_CALL(rig.driver, read_echoes(_)).WillByDefault(slow(1));
    ON_CALL(rig.driver, read_plp_info(_, _)).WillByDefault(slow(0));
    // Uses the real clock and real sleeps, so the slow reads take wall time.
    rig.start(false);
    ASSERT_TRUE(rig.serve_until([&] { return rig.refreshes.size() >= 1; }));
    const auto asked = std::chrono::steady_clock::now();
    rig.thread->terminate();
    ASSERT_TRUE(rig.serve_until([&] { return rig.thread->finished(); }));
    // A burst alone would take 20 reads of 40 ms and 20 gaps of 10 ms; the
    // thread leaves after the read in progress. Only a hang fails this.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    rig.thread.reset();
}

TEST(RfThread, NoCaptureOnAReceiverWithout) {
    RfThreadRig rig;
    // A result of -20 from capture set-up stops all sample reads, and that status is kept in the
    // shared state for the display to query.
    ON_CALL(rig.driver, iq_capture_setup(_)).WillByDefault(Return(-20));
    EXPECT_CALL(rig.driver, read_iq_sample(_, _)).Times(0);
    rig.start();
    ASSERT_TRUE(rig.serve_until([&] { return rig.refreshes.size() >= 3; }));
    rig.stop();
    EXPECT_EQ(rig.shared.iq_status(), -20);
}

}  // namespace
}  // namespace zentrio::frontend
