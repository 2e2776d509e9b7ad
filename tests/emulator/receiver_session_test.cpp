#include "emulator/receiver_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <cmath>
#include "analysis/store/analyse_packet.h"
#include "analysis/usb_reader/usb_thread.h"
#include "analysis/usb_reader/usb_transfer_loop.h"
#include "core/log_list.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "tests/emulator/plan_text.h"

namespace zentrio::emulator {
namespace {

using Clock = std::chrono::steady_clock;

std::string write_plan(const std::string& name, const std::string& extra) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path) << "[Mux]\nStandard = DVB-T2\nFrequency = 474000\nBandwidth = 8\n"
                        << "LockTime = 100\nStream = " << test::streams() << "/tsduck/test-026.ts\n"
                        << extra;
    return path;
}

SessionOptions quick() {
    SessionOptions o;
    o.settle_ms = 0;
    o.packets_per_transfer = 32;  // 16 KiB transfers: about 18 ms each at 7.2 Mbit/s
    return o;
}

TEST(ReceiverSession, OpensTunesAndReportsTheReceiver) {
    ZENTRIO_NEEDS_CAPTURES();
    LogList log;
    std::string error;
    auto s = ReceiverSession::open(write_plan("facts.ini", "") + "#Mux", log, &error, quick());
    ASSERT_TRUE(s) << error;
    const ReceiverFacts f = s->facts();
    EXPECT_EQ(f.usb_status, 0);
    EXPECT_EQ(f.frontend_status, 0);
    EXPECT_THAT(f.device_description, testing::HasSubstr("KIRO"));
    EXPECT_EQ(f.board_serial.substr(0, 3), "ZNT");
    EXPECT_TRUE(f.locked);
    EXPECT_EQ(f.status.standard, frontend::standard::kDvbT2);
    EXPECT_EQ(s->packets_per_transfer(), 32);
    EXPECT_THAT(log.snapshot(), testing::ElementsAre("USB Devices #1 - return yes"));
}

TEST(ReceiverSession, ClearErrors) {
    struct Case {
        std::string spec;
        const char* error;
    };
    const Case cases[] = {
        {write_plan("err1.ini", "") + "#Nope", "channel 'Nope' is not in the plan"},
        {testing::TempDir() + "missing.ini#1", "cannot be read"},
        {write_plan("err2.ini",
                    "\n[Gone]\nStandard=DVB-T\nFrequency=506000\nStream=gone.ts\n"
                    "MissingHint=run scripts/make-demo-stream.sh\n") +
             "#Gone",
         "stream file 'gone.ts' of channel [Gone] not found; run scripts/make-demo-stream.sh"},
    };
    for (const Case& c : cases) {
        LogList log;
        std::string error;
        EXPECT_FALSE(ReceiverSession::open(c.spec, log, &error, quick())) << c.spec;
        EXPECT_THAT(error, testing::HasSubstr(c.error));
    }
}

// The reader thread on the emulated receiver: packets arrive at the
// channel's rate and the looped capture shows no continuity error.
TEST(ReceiverSession, ReaderThreadStreamsWithoutErrors) {
    ZENTRIO_NEEDS_CAPTURES();
    LogList log;
    std::string error;
    auto s = ReceiverSession::open(write_plan("run.ini", "") + "#Mux", log, &error, quick());
    ASSERT_TRUE(s) << error;
    SteadyClock clock;
    AnalysisState state(clock, 64 << 20);
    HeadlessMainThreadCaller main;
    clear_analysis_state(state);
    state.values.acquisition_running = true;
    {
        TUsbThread reader(state, s->endpoint(), main, s->packets_per_transfer(),
                          ThreadPriority::Normal);
        const auto end = Clock::now() + std::chrono::milliseconds(1000);
        while (Clock::now() < end) main.process_pending(20);
        reader.terminate();
        main.shutdown();
    }
    EXPECT_GT(state.values.analysed_bytes.load(), 100u * 188);
    EXPECT_EQ(state.etr_counters.get(Etr::ContinuityCountError), 0);
    // Over the whole second the store filled at the channel's rate (less the
    // start: flush reads and the first transfer).
    const double rate = s->receiver().model().ts_rate_bps();
    EXPECT_GT(state.store.write_pos, int32_t(0.6 * rate / 8));
    EXPECT_LT(state.store.write_pos, int32_t(1.1 * rate / 8));
    EXPECT_GT(state.values.usb_rate_max.load(), 0);
}

// Lock is lost for 0.35 s: the run pauses as the RF poller would make it
// (after 200 ms without lock), then resumes with a fresh store once lock is
// back for 200 ms, and the stream comes back clean. The reader's loop runs
// on this thread on the emulator's manual clock, which only the waits of
// the loop and of the driver move on: the same run whatever the load.
TEST(ReceiverSession, LockLossPausesAndTheStreamResumes) {
    ZENTRIO_NEEDS_CAPTURES();
    ManualClock clock;
    const EmulatorTime time = EmulatorTime::manual(clock);
    SessionOptions o = quick();
    o.time = &time;
    LogList log;
    std::string error;
    auto s = ReceiverSession::open(
        write_plan("loss.ini", "Impairment1 = lock_loss 0.3 0.35\n") + "#Mux", log, &error, o);
    ASSERT_TRUE(s) << error;
    AnalysisState state(clock, 64 << 20);
    HeadlessMainThreadCaller main;
    state.values.acquisition_running = true;
    UsbTransferLoop reader(state, s->endpoint(), main, s->packets_per_transfer(),
                           [&time](int ms) { time.sleep(int64_t(ms) * 1000); });
    constexpr int64_t kPollUs = 10'000, kHeldUs = 200'000;
    bool paused = false, resumed = false, locked = true;
    int64_t changed_us = clock.micros(), polled_us = 0;
    const int64_t end = clock.micros() + 1'300'000;
    while (clock.micros() < end) {
        reader.pass();
        // The poller's pace: a status read every 10 ms.
        if (clock.micros() - polled_us < kPollUs) continue;
        polled_us = clock.micros();
        const bool now_locked = s->facts().locked;
        if (now_locked != locked) {
            locked = now_locked;
            changed_us = clock.micros();
        }
        const int64_t held_us = clock.micros() - changed_us;
        if (state.values.acquisition_running && !locked && held_us >= kHeldUs) {
            state.values.acquisition_running = false;
            paused = true;
        } else if (!state.values.acquisition_running && locked && held_us >= kHeldUs) {
            clear_analysis_state(state);
            state.values.acquisition_running = true;
            resumed = true;
        }
    }
    ASSERT_TRUE(paused);
    ASSERT_TRUE(resumed);
    // The run after the pause, from a fresh store: no break across the gap.
    EXPECT_GT(state.values.analysed_bytes.load(), 50u * 188);
    EXPECT_EQ(state.etr_counters.get(Etr::ContinuityCountError), 0);
}

}  // namespace
}  // namespace zentrio::emulator

namespace zentrio::emulator {
namespace {

// Every channel of the demo plan locks with the values its entry gives.
TEST(ReceiverSession, DemoPlanChannelsLock) {
    ChannelPlan plan;
    std::string error;
    const std::string path = std::string(ZENTRIO_SOURCE_DIR) + "/demo/demo-plan.ini";
    ASSERT_TRUE(load_channel_plan(path, ZENTRIO_SOURCE_DIR, plan, &error)) << error;
    for (const ChannelSpec& ch : plan.channels) {
        if (!ch.stream_error.empty()) continue;  // made at set-up; may be absent here
        ManualClock clock;
        const EmulatorTime time = EmulatorTime::manual(clock);
        SessionOptions o = quick();
        o.time = &time;
        LogList log;
        auto s = ReceiverSession::open(path + "#" + ch.id, log, &error, o);
        ASSERT_TRUE(s) << ch.id << ": " << error;
        const ReceiverFacts f = s->facts();
        EXPECT_TRUE(f.locked) << ch.id;
        EXPECT_EQ(f.status.standard, ch.standard) << ch.id;
        EXPECT_EQ(f.status.tuned_frequency, ch.frequency) << ch.id;
        EXPECT_EQ(f.status.rssi, int(std::lround(ch.level_dbm))) << ch.id;
        EXPECT_NEAR(f.status.c_n, ch.cn_db, 0.3) << ch.id;
        EXPECT_GT(s->receiver().model().ts_rate_bps(), 100e3) << ch.id;  // 148 kbit/s the slowest
        // The RF path line follows the band: bit 5 of port D for satellite.
        EXPECT_EQ((s->receiver().device().output_enable('d') & 0x20) != 0,
                  frontend::is_satellite(ch.standard))
            << ch.id;
    }
}

}  // namespace
}  // namespace zentrio::emulator
