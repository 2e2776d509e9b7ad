#pragma once
// The run cycle of the desktop program, in one place: PLAY, STOP, the pause
// when the front end loses lock and the resume when it has it again, and the
// close. The controller owns the workers of a run and starts and ends them
// in a fixed order; the window drives it through its commands and shows
// what it is told through RunView. Main thread only; no widget in sight.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/acquisition/analysis_session.h"
#include "app/acquisition/process_priority.h"
#include "app/acquisition/source_box.h"
#include "core/main_thread_caller.h"
#include "core/worker_thread.h"

namespace zentrio {

// A configuration chosen in the configuration window (OK pressed).
struct ConfigurationChoice {
    bool locked = false;  // the front end reported demodulator lock
    std::string name;     // the entry's caption
    std::string standard;
    std::string frequency;
    std::string band;  // bandwidth or symbol rate
    // For PLAY: the "Priority" position and USB packets per transfer.
    int priority_index = 3;
    int packets_per_transfer = 0;
};

// What PLAY hands the reader: the "Priority" position (0 Normal to 3
// TimeCritical) and USB packets per transfer (0: the receiver's own).
struct ReaderSettings {
    int priority_index = 3;
    int packets_per_transfer = 0;
};

// The receiver and configuration state the run cycle keeps between runs.
struct ReceiverChoices {
    int usb_status = -1;       // result of the last receiver open
    int frontend_status = -1;  // result of the last front-end start
    bool first_configuration = true;
    bool configuration_active = false;
    int last_configuration_index = -1;
    ReaderSettings reader;
};

// What a worker of one run is given.
struct RunContext {
    AnalysisSession& session;
    MainThreadCaller& caller;
    ReaderSettings reader;
    // The RF poller's lock report; call it on the main thread.
    std::function<void(bool locked)> report_lock;
};

using WorkerHook = std::function<std::unique_ptr<WorkerThread>(RunContext&)>;

// The workers in the order PLAY creates them.
enum class WorkerRole : size_t { Reader, Decoder, Rf, Charts, Monitor, UdpSender };
inline constexpr size_t kWorkerRoles = 6;

// One factory per worker. An empty one makes no worker, except the
// decoder and the TR 101 290 monitor, which default to the real ones.
struct WorkerFactory {
    WorkerHook usb_thread;     // TUsbThread: reader and per-packet analysis
    WorkerHook decode_thread;  // TDecodeThread: section assembly and tables
    WorkerHook rf_thread;      // RFThread: front-end poller, reports lock
    WorkerHook graph_thread;   // TGraphThread: the chart feeder
    WorkerHook etr_thread;     // TEtrThread: the TR 101 290 lists
    WorkerHook udp_sender;     // TBrodcastThread: UDP feed and forwarding
};

// The receiver as the run cycle sees it; an empty hook means "not there".
struct RunReceiver {
    // The configuration window, shown modally; nullopt when cancelled.
    std::function<std::optional<ConfigurationChoice>(bool first_configuration)>
        choose_configuration;
    // A receiver with its bulk-in stream endpoint is open.
    std::function<bool()> device_ready;
    // One read of the front end's status.
    std::function<std::optional<frontend::FrontEndStatus>()> read_status;
    std::function<void()> sleep_front_end;
    // A suspended RF poller is woken so that it sees its end.
    std::function<void(WorkerThread&)> resume_rf_thread;
};

// What the window shows of the run cycle. Called on the main thread.
class RunView {
  public:
    virtual ~RunView() = default;
    virtual void show_message(const std::string& text) = 0;
    // Lines for the "Log Info" memo (the controller logs them as well).
    virtual void memo_lines(const std::vector<std::string>& lines) = 0;
    // The first configuration was accepted: the RF boxes come alive.
    virtual void first_configuration_accepted() = 0;
    // The session was reset: every view drops what it showed. Play also
    // opens the Tables panel and the first pages and empties the TV page;
    // a lock loss also puts the RF indicators to rest.
    virtual void analysis_reset(AnalysisSession::Reset why) = 0;
    // Workers running: the buttons of a run, the source box.
    virtual void run_started(const SourceBox& source) = 0;
    // STOP pressed: the buttons back, the player stopped.
    virtual void run_ending() = 0;
    // Every worker waited for is gone: the source box idle.
    virtual void run_ended() = 0;
    // Lock held again: the run goes on (the constellation and the
    // wrong-packets count start over).
    virtual void run_resumed() = 0;
    // The decoder's notification was handled: what lies beside the tree
    // (PCR list, grids, source box name) follows the session's facts.
    virtual void tables_updated() = 0;
    // Every periodic step of the tree update.
    virtual void periodic_check() = 0;
    // Once per run, half a second after the first periodic step: the TV
    // feed may be opened.
    virtual void open_feed() {}
};

struct ControllerOptions {
    // The pause PLAY makes before it starts the workers.
    int play_settle_ms = 500;
    // What STOP waits for a resumed RF poller before it ends it.
    int rf_resume_wait_ms = 1000;
    // Pace of the TR 101 290 lists (one list per period, shown after 20).
    int etr_period_ms = 500;
    // Handles the main thread's events until done() holds: STOP and the
    // close wait this way, so workers' calls keep completing. Empty: sleeps.
    std::function<void(const std::function<bool()>& done)> pump_until;
    // "dd/mm/yyyy hh:nn:ss" now; empty: the local time.
    std::function<std::string()> now_text;
};

enum class RunState { Idle, Running, Paused };

class AcquisitionController {
  public:
    AcquisitionController(AnalysisSession& session, MainThreadCaller& caller, RunView& view,
                          ControllerOptions options = {});
    ~AcquisitionController();
    AcquisitionController(const AcquisitionController&) = delete;
    AcquisitionController& operator=(const AcquisitionController&) = delete;

    WorkerFactory& workers() { return workers_; }
    RunReceiver& receiver() { return receiver_; }
    ReceiverChoices& choices() { return choices_; }
    const ReceiverChoices& choices() const { return choices_; }
    AnalysisSession& session() { return session_; }

    // "Configuration": the configuration window; an accepted and locked
    // configuration is logged and, when `then_play`, played.
    void configure(bool then_play);
    // "PLAY" (and the start tick).
    void play();
    // "STOP".
    void stop();
    // The window's close query: the front end to sleep and every worker
    // ended; returns once they have finished. No run starts afterwards.
    void close();
    // The window's destruction: every worker ended and joined; calls into
    // the main thread are refused from `refuse_calls` on.
    void shutdown(const std::function<void()>& refuse_calls = {});

    // The front end's lock, reported by the RF poller: a loss of more than
    // 199 ms pauses the run, 200 ms of lock resume it.
    void lock_changed(bool locked);
    // The decoder's notification for a packet of `pid`.
    void tree_update(uint16_t pid);

    RunState state() const { return state_; }
    // A run exists (running or paused).
    bool active() const { return state_ != RunState::Idle; }
    // STOP is waiting for its workers to end.
    bool stopping() const { return stopping_; }
    WorkerThread* worker(WorkerRole role) const { return workers_of_run_[size_t(role)].get(); }
    // The workers of the run: none when idle.
    size_t worker_count() const;

  private:
    std::unique_ptr<WorkerThread> create(WorkerRole role);
    std::unique_ptr<WorkerThread>& slot(WorkerRole role) { return workers_of_run_[size_t(role)]; }
    void log_both(const std::vector<std::string>& lines);
    void wait_until(const std::function<bool()>& done);
    bool finished(std::initializer_list<WorkerRole> roles) const;
    void end_rf_thread();
    // Terminated without a wait (the chart feeder, the monitor); joined
    // once finished.
    void retire(WorkerRole role);
    void reap_retired();
    std::string now_text() const;

    AnalysisSession& session_;
    MainThreadCaller& caller_;
    RunView& view_;
    ControllerOptions options_;
    WorkerFactory workers_;
    RunReceiver receiver_;
    ReceiverChoices choices_;
    ProcessPriority priority_;

    std::array<std::unique_ptr<WorkerThread>, kWorkerRoles> workers_of_run_;
    std::vector<std::unique_ptr<WorkerThread>> retired_;
    RunState state_ = RunState::Idle;
    bool stopping_ = false;
    bool closed_ = false;
    uint32_t lock_tick_ = 0;  // last time the lock state agreed with the run state
};

}  // namespace zentrio
