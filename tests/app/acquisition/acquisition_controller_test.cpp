// The run cycle without a window: PLAY, STOP, the pause on a lost lock and
// the resume, the close; first with workers that only call the main thread
// and a manual clock, then on the emulated receiver with the real reader
// and decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "analysis/usb_reader/usb_thread.h"
#include "app/acquisition/acquisition_controller.h"
#include "app/acquisition/lock_watch_thread.h"
#include "emulator/receiver_session.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "present/tree/text_tree.h"
#include "tests/support/streams.h"

namespace zentrio {
namespace {

using Reset = AnalysisSession::Reset;

// What the window would show, as a list of events.
class RecordingView final : public RunView {
  public:
    void show_message(const std::string& text) override { messages.push_back(text); }
    void memo_lines(const std::vector<std::string>& lines) override {
        memo.insert(memo.end(), lines.begin(), lines.end());
    }
    void first_configuration_accepted() override { events.push_back("rf boxes"); }
    void analysis_reset(Reset why) override {
        events.push_back(why == Reset::Play ? "reset play" : "reset lock loss");
    }
    void run_started(const SourceBox& s) override {
        events.push_back("started");
        source = s;
    }
    void run_ending() override { events.push_back("ending"); }
    void run_ended() override { events.push_back("ended"); }
    void run_resumed() override { events.push_back("resumed"); }
    void tables_updated() override { ++updates; }
    void periodic_check() override { ++periodic; }
    void open_feed() override { ++feeds; }

    std::vector<std::string> messages, memo, events;
    SourceBox source;
    std::atomic<int> updates{0};
    int periodic = 0;
    int feeds = 0;
};

// A worker that keeps calling into the main thread, as the real ones do.
class CallingWorker final : public WorkerThread {
  public:
    CallingWorker(MainThreadCaller& c, std::atomic<int>& calls) : caller_(c), calls_(calls) {
        start();
    }
    ~CallingWorker() override {
        terminate();
        wait_for();
    }

  protected:
    void execute() override {
        while (!terminated()) {
            (void)caller_.call([this] { calls_.fetch_add(1); });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

  private:
    MainThreadCaller& caller_;
    std::atomic<int>& calls_;
};

ConfigurationChoice locked_choice() {
    ConfigurationChoice c;
    c.locked = true;
    c.name = "Channel 3";
    c.standard = "DVB-T2";
    c.frequency = "626.000 MHz";
    c.band = "8 MHz";
    c.priority_index = 2;
    c.packets_per_transfer = 512;
    return c;
}

// The main thread of a program without a window: the controller's waits
// serve the workers' calls.
struct Harness {
    explicit Harness(Clock& clock, size_t store = 188 * 64)
        : session(clock, SessionOptions{store, 5000}),
          controller(session, caller, view, options()) {}

    ControllerOptions options() {
        ControllerOptions o;
        o.play_settle_ms = 0;
        o.rf_resume_wait_ms = 0;
        o.etr_period_ms = 20;
        o.pump_until = [this](const std::function<bool()>& done) {
            while (!done()) caller.process_pending(5);
        };
        o.now_text = [] { return std::string("13/12/2026 08:05:09"); };
        return o;
    }
    // Serves calls until `done` or the time is up.
    bool serve_until(const std::function<bool()>& done, int timeout_ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            caller.process_pending(10);
        }
        return true;
    }

    HeadlessMainThreadCaller caller;
    RecordingView view;
    AnalysisSession session;
    AcquisitionController controller;
};

TEST(AcquisitionController, PlayAsksForAConfigurationAndADevice) {
    ManualClock clock;
    Harness h(clock);
    int asked = 0;
    std::vector<bool> first_asks;
    std::optional<ConfigurationChoice> answer;
    h.controller.receiver().choose_configuration = [&](bool first) {
        ++asked;
        first_asks.push_back(first);
        return answer;
    };
    // Cancelled: nothing happens.
    h.controller.play();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(h.controller.state(), RunState::Idle);
    EXPECT_TRUE(h.view.messages.empty());

    // Accepted and locked, but no receiver: the message, and no worker.
    answer = locked_choice();
    h.controller.play();
    EXPECT_EQ(h.view.messages, std::vector<std::string>{"Missing KIRO USB device!"});
    EXPECT_EQ(h.controller.worker_count(), 0u);
    EXPECT_EQ(h.view.events, std::vector<std::string>{"rf boxes"});
    const std::vector<std::string> start{
        "", "13/12/2026 08:05:09 Starting configuration: Channel 3",
        "Standard: DVB-T2, Frequency: 626.000 MHz, Bandwidth: 8 MHz", ""};
    EXPECT_EQ(h.view.memo, start);
    EXPECT_EQ(h.session.state().log_list.snapshot(), start);
    EXPECT_EQ(h.controller.choices().reader.priority_index, 2);
    EXPECT_EQ(h.controller.choices().reader.packets_per_transfer, 512);
    EXPECT_FALSE(h.controller.choices().first_configuration);

    // An unlocked configuration is not active: PLAY asks again.
    answer->locked = false;
    h.controller.choices().configuration_active = false;
    h.controller.configure(true);
    EXPECT_FALSE(h.controller.choices().configuration_active);
    EXPECT_EQ(h.view.messages.size(), 1u);
    // The window may auto-open a configuration only until one was accepted.
    EXPECT_EQ(first_asks, (std::vector<bool>{true, true, false}));
}

TEST(AcquisitionController, WorkersStartInOrderAndStopEndsThem) {
    ManualClock clock;
    Harness h(clock);
    std::atomic<int> calls{0};
    std::vector<std::string> created;
    auto calling = [&](const char* name) {
        return [&, name](RunContext& ctx) -> std::unique_ptr<WorkerThread> {
            created.push_back(name);
            EXPECT_EQ(ctx.reader.packets_per_transfer, 512);
            return std::make_unique<CallingWorker>(ctx.caller, calls);
        };
    };
    WorkerFactory& w = h.controller.workers();
    w.usb_thread = calling("usb");
    w.decode_thread = calling("decode");
    w.rf_thread = calling("rf");
    w.graph_thread = calling("graph");
    w.etr_thread = calling("etr");
    w.udp_sender = calling("udp");
    h.controller.receiver().choose_configuration = [](bool) { return locked_choice(); };
    h.controller.receiver().device_ready = [] { return true; };
    frontend::FrontEndStatus st;
    st.standard = frontend::standard::kDvbT2;
    st.demod_lock = 1;
    st.tuned_frequency = 626'000'000;
    st.bandwidth_hz = 8'000'000;
    h.controller.receiver().read_status = [st] { return st; };

    h.session.state().etr_counters.increment(Etr::CrcError);
    h.controller.play();
    EXPECT_EQ(h.controller.state(), RunState::Running);
    EXPECT_EQ(created, (std::vector<std::string>{"usb", "decode", "rf", "graph", "etr", "udp"}));
    EXPECT_EQ(h.controller.worker_count(), kWorkerRoles);
    EXPECT_TRUE(h.session.state().values.acquisition_running.load());
    EXPECT_EQ(h.session.state().etr_counters.get(Etr::CrcError), 0);  // the Play reset
    EXPECT_EQ(h.view.events, (std::vector<std::string>{"rf boxes", "reset play", "started"}));
    EXPECT_EQ(h.view.source.caption, "RF Source (DVB-T2 Base) ");
    EXPECT_EQ(h.view.source.frequency, "Frequency: 626.000 MHz");
    EXPECT_EQ(h.view.source.band, "Bandwidth: 8 MHz");
    h.controller.play();  // a second PLAY while running does nothing
    EXPECT_EQ(created.size(), 6u);
    ASSERT_TRUE(h.serve_until([&] { return calls.load() > 20; }, 10'000));

    h.controller.stop();
    EXPECT_EQ(h.controller.state(), RunState::Idle);
    EXPECT_EQ(h.controller.worker_count(), 0u);
    EXPECT_EQ(h.view.events.back(), "ended");
    const auto log = h.session.state().log_list.snapshot();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"", "13/12/2026 08:05:09 End of analysis.", ""}));

    // Every run starts with new workers and a clean analysis, and is
    // announced in the log as the first was.
    created.clear();
    h.session.state().pid_list.insert(0x100);
    h.controller.play();
    EXPECT_EQ(created.size(), 6u);
    EXPECT_TRUE(h.session.state().pid_list.empty());
    auto count = [&h](const std::string& part) {
        const auto lines = h.session.state().log_list.snapshot();
        return std::count_if(lines.begin(), lines.end(), [&part](const std::string& l) {
            return l.find(part) != std::string::npos;
        });
    };
    EXPECT_EQ(count(" Starting configuration: "), 2);
    // Closing the window during a run ends its analysis in the log too.
    h.controller.close();
    EXPECT_EQ(count(" End of analysis."), 2);
    for (WorkerRole r :
         {WorkerRole::Reader, WorkerRole::Decoder, WorkerRole::Rf, WorkerRole::UdpSender})
        EXPECT_TRUE(h.controller.worker(r)->finished());
    h.controller.play();  // closed: no run any more
    h.controller.shutdown([&] { h.caller.shutdown(); });
    EXPECT_EQ(h.controller.worker_count(), 0u);
}

TEST(AcquisitionController, LockLossPausesAndLockResumes) {
    ManualClock clock;
    Harness h(clock);
    h.controller.receiver().choose_configuration = [](bool) { return locked_choice(); };
    h.controller.receiver().device_ready = [] { return true; };
    h.controller.play();
    ASSERT_EQ(h.controller.state(), RunState::Running);
    AnalysisState& s = h.session.state();
    const uint32_t serial = s.values.run_serial.load();
    s.etr_counters.increment(Etr::CrcError);
    s.pid_list.insert(0x100);
    h.session.epg().entry(1).present = "now";
    h.session.tables().pcr_pid_list.add(0x78);

    // 150 ms without lock: nothing happens.
    clock.advance_ms(150);
    h.controller.lock_changed(false);
    EXPECT_EQ(h.controller.state(), RunState::Running);
    h.controller.lock_changed(true);  // lock back: the loss timer restarts
    clock.advance_ms(150);
    h.controller.lock_changed(false);
    EXPECT_EQ(h.controller.state(), RunState::Running);
    clock.advance_ms(100);  // 250 ms since the last locked report
    h.controller.lock_changed(false);
    EXPECT_EQ(h.controller.state(), RunState::Paused);
    EXPECT_FALSE(s.values.acquisition_running.load());
    EXPECT_NE(s.values.run_serial.load(), serial);  // consumers start over
    EXPECT_EQ(h.view.events.back(), "reset lock loss");
    auto logged = [&s](const std::string& part) {
        const auto lines = s.log_list.snapshot();
        return std::any_of(lines.begin(), lines.end(), [&part](const std::string& l) {
            return l.find(part) != std::string::npos;
        });
    };
    EXPECT_TRUE(logged(" Lock lost"));  // why the lists went back to zero
    // The whole analysis goes: counters, PIDs, guide, PCR list.
    EXPECT_EQ(s.etr_counters.get(Etr::CrcError), 0);
    EXPECT_TRUE(s.pid_list.empty());
    EXPECT_EQ(h.session.epg().size(), 0u);
    EXPECT_TRUE(h.session.pcr_pids().empty());
    // No tree update while paused.
    const int updates = h.view.updates;
    h.controller.tree_update(0);
    EXPECT_EQ(h.view.updates, updates);

    // Lock must hold 200 ms before the run goes on.
    clock.advance_ms(50);
    h.controller.lock_changed(false);
    clock.advance_ms(150);
    h.controller.lock_changed(true);
    EXPECT_EQ(h.controller.state(), RunState::Paused);
    clock.advance_ms(50);
    h.session.etr_model().etr_display_enabled = true;
    h.controller.lock_changed(true);
    EXPECT_EQ(h.controller.state(), RunState::Running);
    EXPECT_TRUE(s.values.acquisition_running.load());
    EXPECT_FALSE(h.session.etr_model().etr_display_enabled.load());
    EXPECT_EQ(h.view.events.back(), "resumed");
    EXPECT_TRUE(logged(" Lock recovered"));
    h.controller.tree_update(0);
    EXPECT_EQ(h.view.updates, updates + 1);
    // Half a second into the run the TV feed may open, once.
    h.controller.tree_update(0);
    EXPECT_EQ(h.view.feeds, 1);
    h.controller.stop();
    // After STOP a lock report changes nothing.
    clock.advance_ms(1000);
    h.controller.lock_changed(false);
    EXPECT_EQ(h.controller.state(), RunState::Idle);
}

// --- On the emulated receiver

void write_text(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

bool tree_has(const TextTree& tree, const std::string& caption_part) {
    if (!tree.first()) return false;
    for (size_t i = 0; i < tree.first()->child_count(); ++i)
        if (tree.first()->child(i)->caption().find(caption_part) != std::string::npos) return true;
    return false;
}

// The real reader, decoder and monitor on the emulated receiver; the lock
// watch reads the demodulator. A run on a channel that loses lock every few
// seconds decodes its tables again after each loss; STOP and PLAY on
// another channel leave nothing of the first multiplex.
TEST(AcquisitionController, EmulatedReceiverTablesComeBackAfterALockLoss) {
    ZENTRIO_NEEDS_CAPTURES();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zentrio-run-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string plan = (dir / "plan.ini").string();
    write_text(plan,
               "[Impaired]\nStandard = DVB-T\nFrequency = 506000\nBandwidth = 8\n"
               "Constellation = QAM16\nCN = 20\nLockTime = 50\nStream = " ZENTRIO_STREAMS_DIR
               "/tsduck/test-026.ts\nImpairment1 = lock_loss 3 0.6 every 60\n"
               "[Guide]\nStandard = DVB-T\nFrequency = 514000\nBandwidth = 8\n"
               "Constellation = QAM64\nCN = 25\nLockTime = 50\nBitrate = 8000000\n"
               "Stream = " ZENTRIO_STREAMS_DIR "/tsduck/test-184.ts\n");

    SteadyClock clock;
    // Before the harness: should a check below give up, the run's workers,
    // which read from the receiver, are joined before it goes.
    std::unique_ptr<emulator::ReceiverSession> rx;
    Harness h(clock, size_t{16} << 20);
    WorkerFactory& w = h.controller.workers();
    w.usb_thread = [&](RunContext& ctx) -> std::unique_ptr<WorkerThread> {
        return std::make_unique<TUsbThread>(ctx.session.state(), rx->endpoint(), ctx.caller,
                                            rx->packets_per_transfer(), ThreadPriority::Normal);
    };
    w.rf_thread = [&](RunContext& ctx) -> std::unique_ptr<WorkerThread> {
        frontend::ReceiverContext* context = &rx->context();
        return std::make_unique<LockWatchThread>(
            [context] {
                frontend::FrontEndStatus st;
                context->front_end->read_status(st);
                return st.demod_lock == 1;
            },
            ctx.report_lock, ctx.caller, 20);
    };
    h.controller.receiver().choose_configuration = [](bool) { return locked_choice(); };
    h.controller.receiver().device_ready = [&] { return rx != nullptr; };

    std::string error;
    rx = emulator::ReceiverSession::open(plan + "#Impaired", h.session.state().log_list, &error,
                                         {.settle_ms = 0});
    ASSERT_TRUE(rx) << error;
    h.controller.play();
    TablesContext& tables = h.session.tables();
    const TextTree& tree = h.session.tables_view().tree();
    auto decoded = [&] {
        const auto programs = tables.programs.load();
        return tables.pat.load() && tables.sdt.load() && programs && !programs->programs.empty() &&
               programs->programs[0].pmt && tree_has(tree, "PAT") && !h.session.pcr_pids().empty();
    };
    ASSERT_TRUE(h.serve_until(decoded, 30'000));
    EXPECT_EQ(h.session.pcr_pids(), std::vector<uint16_t>{0x78});
    const uint64_t pat_serial = tables.pat.load()->serial;
    const uint16_t ts_id = tables.pat.load()->transport_stream_id;

    // The lock loss three seconds after lock pauses the run and empties it...
    ASSERT_TRUE(h.serve_until([&] { return h.controller.state() == RunState::Paused; }, 30'000));
    EXPECT_FALSE(tree_has(tree, "PAT"));
    EXPECT_TRUE(h.session.pcr_pids().empty());
    // ...and after the recovery the same tables are decoded and shown again.
    ASSERT_TRUE(h.serve_until([&] { return h.controller.state() == RunState::Running; }, 30'000));
    ASSERT_TRUE(h.serve_until([&] { return decoded() && tables.pat.load()->serial != pat_serial; },
                              30'000));
    EXPECT_EQ(h.session.pcr_pids(), std::vector<uint16_t>{0x78});
    EXPECT_EQ(std::count(h.view.events.begin(), h.view.events.end(), "reset lock loss"), 1);

    // STOP, PLAY on another channel: only the new multiplex is there.
    h.controller.stop();
    rx.reset();
    rx = emulator::ReceiverSession::open(plan + "#Guide", h.session.state().log_list, &error,
                                         {.settle_ms = 0});
    ASSERT_TRUE(rx) << error;
    h.controller.play();
    EXPECT_FALSE(tree_has(tree, "PAT"));
    EXPECT_EQ(tables.pat.load(), nullptr);
    ASSERT_TRUE(h.serve_until(
        [&] { return tables.pat.load() && tables.sdt.load() && tree_has(tree, "SDT"); }, 30'000));
    EXPECT_NE(tables.pat.load()->transport_stream_id, ts_id);
    EXPECT_TRUE(h.session.pcr_pids().empty());  // a multiplex of tables only
    h.controller.stop();
    h.controller.shutdown([&] { h.caller.shutdown(); });
    rx.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zentrio
