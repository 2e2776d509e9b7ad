/*
 * Runs the run cycle on the main thread. configure accepts a locked configuration and keeps its
 * reader settings. play resets the session, bumps the run serial and creates the workers in role
 * order. stop terminates the reader, decoder and RF poller and waits for them before dropping
 * them. close and shutdown end every worker, pumping the main thread while they wait.
 * lock_changed, fed through RunContext, moves the run between Running and Paused. Workers
 * terminated without a wait sit in retired_ until they have finished, and are then dropped by the
 * next play or by shutdown.
 */
#include "app/acquisition/acquisition_controller.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "analysis/etr/etr_monitor.h"
#include "analysis/tables/decode_thread.h"
#include "app/acquisition/run_log_lines.h"

namespace zentrio {

namespace {

// Lock must be lost this long before the run pauses, and held this long
// before it goes on.
constexpr uint32_t kLockLossMs = 199;
// The loss test uses > and the hold test uses >=, so with whole-millisecond ticks both need 200 ms
// of disagreement.
constexpr uint32_t kLockHoldMs = 200;

// When no pump is given, wait_until polls done() once per slice.
constexpr int kPumpSliceMs = 1;

// The Services and PIDs views' tree refreshes: at most one call this often
// (about a display's pace), however many table packets come in between.
constexpr uint32_t kTreeCallPeriodMs = 40;

}  // namespace

AcquisitionController::AcquisitionController(AnalysisSession& session, MainThreadCaller& caller,
                                             RunView& view, ControllerOptions options)
    : session_(session), caller_(caller), view_(view), options_(std::move(options)) {
    // The tables view's periodic step and its feed opening reach the RunView through these hooks,
    // which capture this.
    session_.tables_view().hooks.periodic = [this] { view_.periodic_check(); };
    session_.tables_view().hooks.open_feed = [this] { view_.open_feed(); };
}

AcquisitionController::~AcquisitionController() {
    // No refuse_calls here: every worker, retired ones too, is terminated and waited for before
    // the members go.
    shutdown();
}

std::string AcquisitionController::now_text() const {
    if (options_.now_text) return options_.now_text();
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    // localtime_r is the reentrant POSIX form; the 19 characters of the format fit in 32 bytes.
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
    return text;
}

void AcquisitionController::log_both(const std::vector<std::string>& lines) {
    view_.memo_lines(lines);
    for (const std::string& l : lines) session_.state().log_list.add(l);
}

// A pump lets the main thread keep serving the calls workers make while it waits; the fallback
// only sleeps and polls.
void AcquisitionController::wait_until(const std::function<bool()>& done) {
    if (options_.pump_until) {
        options_.pump_until(done);
        return;
    }
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(kPumpSliceMs));
}

// An empty slot counts as finished, so a role whose factory made no worker never holds up a wait.
bool AcquisitionController::finished(std::initializer_list<WorkerRole> roles) const {
    for (WorkerRole r : roles)
        if (const WorkerThread* t = worker(r); t != nullptr && !t->finished()) return false;
    return true;
}

size_t AcquisitionController::worker_count() const {
    size_t n = 0;
    // Only the current run's slots are counted; retired workers are not.
    for (const auto& t : workers_of_run_) n += t != nullptr;
    return n;
}

std::unique_ptr<WorkerThread> AcquisitionController::create(WorkerRole role) {
    // The context copies choices_.reader as it stands now and routes the worker's lock reports to
    // lock_changed.
    RunContext ctx{session_, caller_, choices_.reader,
                   [this](bool locked) { lock_changed(locked); }};
    AnalysisState& s = session_.state();
    switch (role) {
        case WorkerRole::Reader:
            return workers_.usb_thread ? workers_.usb_thread(ctx) : nullptr;
        case WorkerRole::Decoder:
            if (workers_.decode_thread) return workers_.decode_thread(ctx);
            return std::make_unique<TDecodeThread>(
                session_.tables(), caller_, [this](uint16_t pid) { tree_update(pid); },
                DecodeThreadTimings{.tree_call_period_ms = kTreeCallPeriodMs});
        case WorkerRole::Rf:
            return workers_.rf_thread ? workers_.rf_thread(ctx) : nullptr;
        case WorkerRole::Charts:
            return workers_.graph_thread ? workers_.graph_thread(ctx) : nullptr;
        case WorkerRole::Monitor:
            if (workers_.etr_thread) return workers_.etr_thread(ctx);
            return std::make_unique<TEtrThread>(session_.etr_model(), s.etr_counters, s.values,
                                                caller_, options_.etr_period_ms);
        case WorkerRole::UdpSender:
            return workers_.udp_sender ? workers_.udp_sender(ctx) : nullptr;
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

void AcquisitionController::configure(bool then_play) {
    // Closed, no configuration window, or cancelled: nothing changes.
    if (closed_ || !receiver_.choose_configuration) return;
    const std::optional<ConfigurationChoice> choice =
        receiver_.choose_configuration(choices_.first_configuration);
    if (!choice) return;
    if (choices_.first_configuration) {
        view_.first_configuration_accepted();
        choices_.first_configuration = false;
    }
    // An unlocked choice clears configuration_active, so the next PLAY opens the window again.
    choices_.configuration_active = choice->locked;
    if (!choices_.configuration_active) return;
    choices_.reader = {choice->priority_index, choice->packets_per_transfer};
    log_both(configuration_start_lines(now_text(), choice->name, choice->standard,
                                       choice->frequency, choice->band));
    announced_ = *choice;
    // The start was just logged here, so the next PLAY does not log it a second time.
    announcement_pending_ = false;
    if (then_play) play();
}

void AcquisitionController::play() {
    // stopping_ matters because STOP pumps the main thread while it waits, so a PLAY can arrive in
    // the middle of it.
    if (closed_ || stopping_ || active()) return;
    reap_retired();
    if (!choices_.configuration_active) {
        // then_play is false because play carries on by itself; still no active configuration
        // (cancelled or unlocked) means no run.
        configure(false);
        if (!choices_.configuration_active) return;
    }
    if (!receiver_.device_ready || !receiver_.device_ready()) {
        view_.show_message("Missing KIRO USB device!");
        return;
    }
    // A PLAY after a STOP starts a run of its own in the log too.
    if (announcement_pending_ && announced_)
        log_both(configuration_start_lines(now_text(), announced_->name, announced_->standard,
                                           announced_->frequency, announced_->band));
    // Only configure clears this flag, so every later PLAY after a STOP logs its own start.
    announcement_pending_ = true;
    AnalysisState& s = session_.state();
    // The reset comes before any worker is created: a Play reset needs no decoder running, and
    // STOP already dropped the last run's decoder.
    session_.reset(AnalysisSession::Reset::Play);
    view_.analysis_reset(AnalysisSession::Reset::Play);
    s.values.run_serial.fetch_add(1);
    s.values.acquisition_running = true;

    // Restored by stop, close and shutdown.
    priority_.raise();
    if (options_.play_settle_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.play_settle_ms));

    // The reader and the sender are kept when they outlived a run.
    for (WorkerRole role : {WorkerRole::Reader, WorkerRole::Decoder, WorkerRole::Rf,
                            WorkerRole::Charts, WorkerRole::Monitor, WorkerRole::UdpSender}) {
        // Every other role gets a new worker each PLAY.
        if ((role == WorkerRole::Reader || role == WorkerRole::UdpSender) && slot(role)) continue;
        slot(role) = create(role);
    }

    s.values.play_tick = s.clock->tick_ms();
    // Lock timing is measured from PLAY until the first report comes in.
    lock_tick_ = s.values.play_tick;
    state_ = RunState::Running;

    const std::optional<frontend::FrontEndStatus> status =
        receiver_.read_status ? receiver_.read_status() : std::nullopt;
    SourceBox source;
    // Without a status reader, or when the read fails, only the bitrate label is filled.
    if (status)
        source = running_source_box(*status, s.values.pcr_ts_rate.load());
    else
        source.bitrate = bitrate_label(s.values.pcr_ts_rate.load());
    view_.run_started(source);
}

void AcquisitionController::end_rf_thread() {
    WorkerThread* rf = worker(WorkerRole::Rf);
    if (rf == nullptr) return;
    // Without a resume hook the poller is terminated at once. With one, the wait pumps the main
    // thread for rf_resume_wait_ms. Finishing is left to the callers' waits.
    if (receiver_.resume_rf_thread) {
        receiver_.resume_rf_thread(*rf);
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(options_.rf_resume_wait_ms);
        wait_until([until] { return std::chrono::steady_clock::now() >= until; });
    }
    rf->terminate();
}

void AcquisitionController::retire(WorkerRole role) {
    // Moving the worker out empties the role at once; the worker stays owned in retired_ until
    // reap_retired sees it finished.
    std::unique_ptr<WorkerThread> t = std::move(slot(role));
    if (!t) return;
    t->terminate();
    retired_.push_back(std::move(t));
}

void AcquisitionController::reap_retired() {
    std::erase_if(retired_, [](const std::unique_ptr<WorkerThread>& t) { return t->finished(); });
}

void AcquisitionController::stop() {
    if (stopping_ || closed_ || !active()) return;
    // Set first so that lock reports, PLAY and STOP that come in during the pumped waits below are
    // ignored.
    stopping_ = true;
    log_both(end_of_analysis_lines(now_text()));
    view_.run_ending();
    priority_.restore();

    // Reader and decoder are told first, then the RF poller is ended, and all three are waited for
    // together.
    for (WorkerRole r : {WorkerRole::Reader, WorkerRole::Decoder})
        if (WorkerThread* t = worker(r)) t->terminate();
    end_rf_thread();
    wait_until([this] {
        return finished({WorkerRole::Reader, WorkerRole::Decoder, WorkerRole::Rf});
    });
    for (WorkerRole r : {WorkerRole::Reader, WorkerRole::Decoder, WorkerRole::Rf}) slot(r).reset();

    // The chart feeder and monitor get no wait.
    retire(WorkerRole::Charts);
    retire(WorkerRole::Monitor);
    // The sender is waited for on its own, after the others are gone.
    if (WorkerThread* sender = worker(WorkerRole::UdpSender)) {
        sender->terminate();
        wait_until([this] { return finished({WorkerRole::UdpSender}); });
        slot(WorkerRole::UdpSender).reset();
    }
    // acquisition_running stays set: the next PLAY's workers start over.
    state_ = RunState::Idle;
    stopping_ = false;
    view_.run_ended();
}

void AcquisitionController::close() {
    if (closed_) return;
    // Closing during a run ends its analysis in the log as STOP would.
    if (active() && !stopping_) log_both(end_of_analysis_lines(now_text()));
    // From here play, configure, lock reports and tree updates are refused.
    closed_ = true;
    if (receiver_.sleep_front_end) receiver_.sleep_front_end();
    end_rf_thread();
    for (WorkerRole r : {WorkerRole::UdpSender, WorkerRole::Reader, WorkerRole::Decoder})
        if (WorkerThread* t = worker(r)) t->terminate();
    // The workers may be inside a call into the main thread: keep serving
    // calls until each has finished.
    wait_until([this] {
        return finished(
            {WorkerRole::Rf, WorkerRole::UdpSender, WorkerRole::Reader, WorkerRole::Decoder});
    });
    // Finished workers stay in their slots until shutdown resets them.
    retire(WorkerRole::Charts);
    retire(WorkerRole::Monitor);
    priority_.restore();
}

void AcquisitionController::shutdown(const std::function<void()>& refuse_calls) {
    // Unlike stop and close, retired workers are terminated and waited for too, and
    // acquisition_running is cleared.
    closed_ = true;
    for (auto& t : workers_of_run_)
        if (t) t->terminate();
    for (auto& t : retired_) t->terminate();
    // No worker call may start from here on; one in flight is served until
    // its worker has ended, then every worker can be joined.
    if (refuse_calls) refuse_calls();
    wait_until([this] {
        for (const auto& t : workers_of_run_)
            if (t && !t->finished()) return false;
        for (const auto& t : retired_)
            if (!t->finished()) return false;
        return true;
    });
    for (auto& t : workers_of_run_) t.reset();
    retired_.clear();
    session_.state().values.acquisition_running = false;
    state_ = RunState::Idle;
    priority_.restore();
}

void AcquisitionController::lock_changed(bool locked) {
    // Reports are ignored with no run, while STOP waits, and after close.
    if (!active() || stopping_ || closed_) return;
    AnalysisState& s = session_.state();
    const uint32_t now = s.clock->tick_ms();
    const bool running = state_ == RunState::Running;
    if (running == locked) {
        // Whenever lock agrees with the state, the tick restarts. Only an unbroken disagreement
        // counts: with 50 ms reports, lock agreeing at 1000 then lost reports to 1200 gives 200 >
        // 199, a pause at 1200. Unsigned subtraction stays right across a tick wrap.
        lock_tick_ = now;
        return;
    }
    // The serial bump and the LockLoss reset start the lists over; lock_tick_ is left as it was,
    // and the next unlocked report refreshes it.
    if (running && now - lock_tick_ > kLockLossMs) {
        s.values.acquisition_running = false;
        s.values.run_serial.fetch_add(1);
        state_ = RunState::Paused;
        log_both({now_text() + " Lock lost: the lists start over."});
        session_.reset(AnalysisSession::Reset::LockLoss);
        view_.analysis_reset(AnalysisSession::Reset::LockLoss);
    } else if (!running && now - lock_tick_ >= kLockHoldMs) {
        session_.etr_model().etr_display_enabled = false;
        s.values.acquisition_running = true;
        state_ = RunState::Running;
        log_both({now_text() + " Lock recovered: analysis resumed."});
        view_.run_resumed();
    }
}

void AcquisitionController::tree_update(uint16_t pid) {
    // Notifications that come while paused, idle or closed are dropped.
    if (state_ != RunState::Running || closed_) return;
    session_.tree_update(pid);
    view_.tables_updated();
}

}  // namespace zentrio
