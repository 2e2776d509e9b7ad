#include "app/receiver/receiver_hooks.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "analysis/usb_reader/usb_thread.h"
#include "app/startup/main_form.h"
#include "app/startup/version.h"
#include "app/widgets/brand_art.h"
#include "frontend/configurations/config_form.h"
#include "frontend/configurations/config_receiver.h"
#include "frontend/configurations/config_settings.h"
#include "frontend/rf/rf_page.h"
#include "frontend/rf/rf_thread.h"
#include "frontend/usb/receiver.h"

namespace zentrio {

namespace {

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
    env.main.first_configuration = first_configuration;
    env.main.last_configuration_index = form.last_configuration_index;
    env.main.last_acquisition_standard = rig.last_acquisition_standard;
    env.main.version_text = program_version_text();
    env.main.work_dir = form.settings().work_dir;
    env.main.set_last_configuration_index = [&form](int i) { form.last_configuration_index = i; };
    env.main.show_device_description = [&form](const std::string& text) {
        form.statusBar()->showMessage(QString::fromStdString(text));
    };
    env.trace = [&rx](const std::string& line) { rx.driver_trace.push_back(line); };
    if (!env.sleep_ms) env.sleep_ms = [&rx](int ms) { rx.wait(ms); };

    frontend::TConfigForm window(env, options.prompter, &form);
    const int active = form.last_configuration_index;
    if (rig.locked() && active >= 0 && active < int(window.logic().entries().size()))
        window.ShowActiveConfiguration(active);
    if (window.exec() != QDialog::Accepted) return std::nullopt;

    ConfigurationChoice c;
    c.locked = rig.locked();
    const frontend::TuningRequest& tuned = window.logic().last_tuning();
    rig.tuned_lnb = {tuned.polarisation, tuned.band};
    const int sel = window.logic().selected();
    if (sel >= 0 && sel < int(window.logic().entries().size())) {
        const frontend::ConfigEntry& e = window.logic().entries()[size_t(sel)];
        c.name = QString::fromStdString(e.caption);
        c.standard = QString::fromStdString(e.sub[frontend::ConfigEntry::Standard]);
        c.frequency = QString::fromStdString(e.sub[frontend::ConfigEntry::Frequency]);
        c.band = QString::fromStdString(e.sub[frontend::ConfigEntry::B_S]);
    }
    c.priority_index = window.priority_index();
    c.packets_per_transfer = window.packets_per_transfer();
    return c;
}

// A USB device came or went: the receiver is opened or closed as the
// window's state allows.
void handle_notice(TMainForm& form, ReceiverRig& rig, bool arrival) {
    frontend::ReceiverContext& rx = rig.context();
    frontend::HotplugView view;
    view.acquisition_running = [&form] { return form.running(); };
    view.press_stop = [&form, &rig] {
        form.StopSpeedBtnClick();
        rig.drop_endpoint();  // the reader is gone; the device is closed next
    };
    view.clear_configuration_active = [&form] { form.configuration_active = false; };
    view.enable_play_and_configuration = [&form](bool on) {
        form.PlaySpeedBtn->setEnabled(on);
        form.ConfigSpeedBtn->setEnabled(on);
        form.ConfigItem->setEnabled(on);
    };
    view.message_box = [&form](const std::string& text) {
        form.show_message(QString::fromStdString(text));
    };
    if (arrival) {
        frontend::on_usb_arrival(rx, view);
    } else {
        if (!form.running()) rig.drop_endpoint();
        frontend::on_usb_removal(rx, view);
    }
    form.usb_status = rx.usb_status;
    form.frontend_status = rx.frontend_status;
}

void watch_hotplug(TMainForm& form, ReceiverRig& rig, int period_ms) {
    auto busy = std::make_shared<bool>(false);
    rig.watch_notices([&form, &rig, busy](bool arrival) {
        *busy = true;
        handle_notice(form, rig, arrival);
        *busy = false;
    });
    auto* timer = new QTimer(&form);
    timer->setInterval(period_ms);
    QObject::connect(timer, &QTimer::timeout, &form, [&rig, busy] {
        // Not inside a dialog (the configuration window uses the receiver)
        // nor inside the handling of an earlier notice.
        if (*busy || QApplication::activeModalWidget() != nullptr) return;
        rig.poll_notices();
    });
    timer->start();
}

// The RF thread of a run: its refresh fills the "RF" tab and carries the
// lock state to the run control, which pauses the analysis after a lock
// loss and resumes it once lock holds again.
std::unique_ptr<WorkerThread> make_rf_thread(TMainForm& form, ReceiverRig& rig,
                                             MainThreadCaller& caller) {
    frontend::RfPage* page = form.RfTab;
    if (page == nullptr) return nullptr;
    frontend::ReceiverContext* rx = &rig.context();
    auto front_end = [rx] { return rx->front_end; };
    page->set_front_end(front_end);
    if (form.RfT2Tab) form.RfT2Tab->set_front_end(front_end);
    page->prepare(rx->status.standard, form.configuration_active);
    auto shown_image = std::make_shared<int>(-1);
    auto show_source = [&form, shown_image](int image) {
        if (*shown_image == image) return;
        *shown_image = image;
        form.SourceImage->setPixmap(source_picture(image));
    };
    frontend::RfDisplayPort port;
    port.update_rf_display = [&form, &rig, page, rx, show_source](bool relayout, bool stable,
                                                                  const frontend::RfReads& reads) {
        rx->status = reads.status;  // the shared record, written on this thread only
        std::atomic<bool>& running = form.state().values.acquisition_running;
        const bool was_running = running.load();
        form.frontend_lock_changed(stable);
        if (was_running && !running.load()) {
            // The lock-loss pause: the indicators rest.
            page->set_idle();
            show_source(1);
        }
        if (!stable || !running.load()) return;
        if (!was_running) {
            // Resumed: the constellation and the wrong packets start over.
            page->reset_rf_views(reads.status, form.configuration_active);
            if (rx->front_end != nullptr) (void)rx->front_end->uncorrectable_count(true);
        }
        page->update_rf_display(reads, rig.tuned_lnb, relayout);
        show_source(reads.status.demod_lock > 0 ? 0 : 1);
    };
    port.reset_rf_views = [&form, page](const frontend::FrontEndStatus& status) {
        page->reset_rf_views(status, form.configuration_active);
    };
    port.show_buffering = [page] { page->show_buffering(); };
    return std::make_unique<frontend::RFThread>(front_end, page->shared(), caller, port);
}

}  // namespace

ThreadPriority reader_priority(int priority_index) {
    return kReaderPriorities[std::clamp(priority_index, 0, 3)];
}

void install_receiver_hooks(TMainForm& form, ReceiverRig& rig, ReceiverHookOptions options) {
    MainFormHooks& h = form.hooks();
    h.open_configuration = [&form, &rig, options](bool first) {
        return open_configuration(form, rig, options, first);
    };
    h.device_ready = [&rig] { return rig.device_ready(); };
    h.sleep_front_end = [&rig] { rig.sleep_front_end(); };
    h.workers.usb_thread = [&rig](RunContext& ctx) -> std::unique_ptr<WorkerThread> {
        BulkInEndpoint* ep = rig.new_endpoint();
        if (ep == nullptr) return nullptr;
        frontend::ReceiverContext& rx = rig.context();
        rig.last_acquisition_standard = rx.status.standard;
        int packets = ctx.form.packets_per_transfer > 0 ? ctx.form.packets_per_transfer
                                                        : rx.packets_per_transfer;
        // One transfer stays within 4 MiB.
        const int mps = std::max<int>(1, ep->max_packet_size());
        packets = std::clamp(packets, 1, frontend::kMaxTransferBytes / mps);
        return std::make_unique<TUsbThread>(ctx.state, *ep, ctx.caller, packets,
                                            reader_priority(ctx.form.play_priority_index));
    };
    watch_hotplug(form, rig, options.hotplug_poll_ms);
    h.workers.rf_thread = [&rig, &form](RunContext& ctx) -> std::unique_ptr<WorkerThread> {
        return make_rf_thread(form, rig, ctx.caller);
    };
}

}  // namespace zentrio
