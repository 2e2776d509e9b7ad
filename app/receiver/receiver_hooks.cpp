/*
 * Connects the acquisition controller's receiver and worker hooks to a ReceiverRig and the main
 * window. The lambdas hold references to form and rig, so both must outlive them. The
 * configuration dialog, the per-run USB reader and the RF thread are made on demand through these
 * hooks. Hotplug notices are polled on a timer owned by the form and handled one at a time, and
 * each one refreshes the status copies that the controller keeps.
 */
#include "app/receiver/receiver_hooks.h"

#include <QApplication>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "analysis/usb_reader/usb_thread.h"
#include "app/startup/main_form.h"
#include "app/startup/version.h"
#include "frontend/configurations/config_form.h"
#include "frontend/configurations/config_receiver.h"
#include "frontend/configurations/config_settings.h"
#include "frontend/rf/rf_page.h"
#include "frontend/rf/rf_thread.h"
#include "frontend/usb/receiver.h"

namespace zentrio {

namespace {

// Indexed by the Priority position after clamping to 0..3, so out-of-range positions take the
// nearest end.
constexpr ThreadPriority kReaderPriorities[] = {ThreadPriority::Normal, ThreadPriority::Higher,
                                                ThreadPriority::Highest,
                                                ThreadPriority::TimeCritical};

std::optional<ConfigurationChoice> open_configuration(TMainForm& form, ReceiverRig& rig,
                                                      const ReceiverHookOptions& options,
                                                      bool first_configuration) {
    frontend::ReceiverContext& rx = rig.context();
    frontend::ConfigEnvironment env{rig.driver(),
                                    rx.status,
                                    frontend::config_receiver(rx),
                                    frontend::config_settings_from_file(form.user_folder()),
                                    {},
                                    options.config_sleep_ms,
                                    {}};
    ReceiverChoices& choices = form.controller().choices();
    env.main.first_configuration = first_configuration;
    env.main.last_configuration_index = choices.last_configuration_index;
    env.main.last_acquisition_standard = rig.last_acquisition_standard;
    env.main.version_text = program_version_text();
    env.main.work_dir = form.settings().work_dir;
    // The window writes the chosen index straight back into the controller's choices, where the
    // next opening reads it.
    env.main.set_last_configuration_index = [&choices](int i) {
        choices.last_configuration_index = i;
    };
    env.main.show_device_description = [&form](const std::string& text) {
        form.statusBar()->showMessage(QString::fromStdString(text));
    };
    env.trace = [&rx](const std::string& line) { rx.driver_trace.push_back(line); };
    // Only when no sleep was injected through the options does the window wait through the
    // receiver context.
    if (!env.sleep_ms) env.sleep_ms = [&rx](int ms) { rx.wait(ms); };

    frontend::TConfigForm window(env, options.prompter, &form);
    const int active = choices.last_configuration_index;
    // locked() does a fresh status read. The active entry is shown only with lock and a valid
    // index; an index of -1 skips it.
    if (rig.locked() && active >= 0 && active < int(window.logic().entries().size()))
        window.ShowActiveConfiguration(active);
    // Cancel or close returns nullopt, and neither tuned_lnb nor the choice is touched.
    if (window.exec() != QDialog::Accepted) return std::nullopt;

    ConfigurationChoice c;
    // Lock is read again after the dialog, because its tuning may have changed it.
    c.locked = rig.locked();
    const frontend::TuningRequest& tuned = window.logic().last_tuning();
    rig.tuned_lnb = {tuned.polarisation, tuned.band};
    const int sel = window.logic().selected();
    // With no valid selection, the name and tuning fields stay empty, but priority and transfer
    // size are still taken.
    if (sel >= 0 && sel < int(window.logic().entries().size())) {
        const frontend::ConfigEntry& e = window.logic().entries()[size_t(sel)];
        c.name = e.caption;
        c.standard = e.sub[frontend::ConfigEntry::Standard];
        c.frequency = e.sub[frontend::ConfigEntry::Frequency];
        c.band = e.sub[frontend::ConfigEntry::B_S];
    }
    c.priority_index = window.priority_index();
    c.packets_per_transfer = window.packets_per_transfer();
    return c;
}

// A USB device came or went: the receiver is opened or closed as the
// window's state allows.
void handle_notice(TMainForm& form, ReceiverRig& rig, bool arrival) {
    frontend::ReceiverContext& rx = rig.context();
    AcquisitionController& run = form.controller();
    frontend::HotplugView view;
    // The hotplug code reaches the run and the window only through these callbacks.
    view.acquisition_running = [&run] { return run.active(); };
    view.press_stop = [&run, &rig] {
        run.stop();
        rig.drop_endpoint();  // the reader is gone; the device is closed next
    };
    view.clear_configuration_active = [&run] { run.choices().configuration_active = false; };
    view.enable_play_and_configuration = [&form](bool on) {
        form.set_receiver_commands_enabled(on);
    };
    view.message_box = [&form](const std::string& text) {
        form.show_message(QString::fromStdString(text));
    };
    if (arrival) {
        frontend::on_usb_arrival(rx, view);
    } else {
        // For a removal while no run is active, the endpoint is dropped before on_usb_removal.
        // During a run, dropping it is left to press_stop, which stops the run first.
        if (!form.running()) rig.drop_endpoint();
        frontend::on_usb_removal(rx, view);
    }
    // The controller keeps copies of both statuses, refreshed after each arrival or removal.
    run.choices().usb_status = rx.usb_status;
    run.choices().frontend_status = rx.frontend_status;
}

void watch_hotplug(TMainForm& form, ReceiverRig& rig, int period_ms) {
    // The flag is shared by the notice handler and the timer lambda, so it lives as long as either
    // does.
    auto busy = std::make_shared<bool>(false);
    rig.watch_notices([&form, &rig, busy](bool arrival) {
        *busy = true;
        handle_notice(form, rig, arrival);
        *busy = false;
    });
    // Parented to the form, which deletes it, and the polling with it.
    auto* timer = new QTimer(&form);
    timer->setInterval(period_ms);
    QObject::connect(timer, &QTimer::timeout, &form, [&form, &rig, busy] {
        // Not inside a dialog (the configuration window uses the receiver),
        // nor inside the handling of an earlier notice, nor while a STOP
        // waits for the workers that still read from the device.
        if (*busy || QApplication::activeModalWidget() != nullptr || form.controller().stopping())
            return;
        // Delivers pending notices through the handler set with watch_notices above, which raises
        // busy while it runs.
        rig.poll_notices();
    });
    timer->start();
}

// The RF thread of a run: its refresh fills the "RF" tab and carries the
// lock state to the run cycle, which pauses the analysis after a lock loss
// (the window then puts the indicators to rest) and resumes it once lock
// holds again.
std::unique_ptr<WorkerThread> make_rf_thread(TMainForm& form, ReceiverRig& rig, RunContext& ctx) {
    frontend::RfPage* page = form.rf_page();
    // A window without an RF page runs without an RF thread.
    if (page == nullptr) return nullptr;
    frontend::ReceiverContext* rx = &rig.context();
    // Reads rx->front_end at each call, so the pages and the thread see a front end replaced by a
    // later open.
    auto front_end = [rx] { return rx->front_end; };
    page->set_front_end(front_end);
    if (form.rf_t2_page()) form.rf_t2_page()->set_front_end(front_end);
    AcquisitionController& run = form.controller();
    page->prepare(rx->status.standard, run.choices().configuration_active);
    frontend::RfDisplayPort port;
    port.update_rf_display = [&run, &rig, page, rx, report = ctx.report_lock](
                                 bool relayout, bool stable, const frontend::RfReads& reads) {
        rx->status = reads.status;  // the shared record, written on this thread only
        // The state is sampled on both sides of report(stable), because that lock report is what
        // pauses or resumes the run. A change from not running to running marks a resume.
        const bool was_running = run.state() == RunState::Running;
        report(stable);
        const bool running = run.state() == RunState::Running;
        // Unlocked readings, and readings taken while the run is paused, never reach the page.
        if (!stable || !running) return;
        if (!was_running) {
            // Resumed: the constellation and the wrong packets start over.
            page->reset_rf_views(reads.status, run.choices().configuration_active);
            if (rx->front_end != nullptr) (void)rx->front_end->uncorrectable_count(true);
        }
        page->update_rf_display(reads, rig.tuned_lnb, relayout);
    };
    port.reset_rf_views = [&run, page](const frontend::FrontEndStatus& status) {
        page->reset_rf_views(status, run.choices().configuration_active);
    };
    port.show_buffering = [page] { page->show_buffering(); };
    // The thread gets the same front_end accessor as the pages, and it reports through the port
    // built above.
    return std::make_unique<frontend::RFThread>(front_end, page->shared(), ctx.caller, port);
}

}  // namespace

ThreadPriority reader_priority(int priority_index) {
    return kReaderPriorities[std::clamp(priority_index, 0, 3)];
}

void install_receiver_hooks(TMainForm& form, ReceiverRig& rig, ReceiverHookOptions options) {
    AcquisitionController& run = form.controller();
    RunReceiver& r = run.receiver();
    // options is copied into the lambda, so the prompter pointer and the sleep function stay
    // reachable after this call returns.
    r.choose_configuration = [&form, &rig, options](bool first) {
        return open_configuration(form, rig, options, first);
    };
    r.device_ready = [&rig] { return rig.device_ready(); };
    r.read_status = [&rig] { return rig.read_status(); };
    r.sleep_front_end = [&rig] { rig.sleep_front_end(); };
    WorkerFactory& w = run.workers();
    w.usb_thread = [&rig](RunContext& ctx) -> std::unique_ptr<WorkerThread> {
        // new_endpoint first discards the previous endpoint, so an earlier reader must already be
        // gone. A null result means there is no open device, and so no reader.
        BulkInEndpoint* ep = rig.new_endpoint();
        if (ep == nullptr) return nullptr;
        frontend::ReceiverContext& rx = rig.context();
        // Recorded as this acquisition's standard only once a reader can be made.
        rig.last_acquisition_standard = rx.status.standard;
        // 0 ("Auto"): the reader sizes transfers by the stream's rate. A
        // number chosen in the window is kept, within 4 MiB a transfer.
        int packets = std::max(ctx.reader.packets_per_transfer, 0);
        // Kept at least 1 so that a reported packet size of 0 cannot divide by zero below.
        const int mps = std::max<int>(1, ep->max_packet_size());
        // With a 4194304-byte cap and 512-byte packets the limit is 8192 packets. A request of 0
        // (Auto) stays 0.
        packets = std::min(packets, frontend::kMaxTransferBytes / mps);
        return std::make_unique<TUsbThread>(ctx.session.state(), *ep, ctx.caller, packets,
                                            reader_priority(ctx.reader.priority_index));
    };
    // Registers the rig's notice handler and starts the poll timer, once per installation.
    watch_hotplug(form, rig, options.hotplug_poll_ms);
    w.rf_thread = [&rig, &form](RunContext& ctx) -> std::unique_ptr<WorkerThread> {
        return make_rf_thread(form, rig, ctx);
    };
}

}  // namespace zentrio
