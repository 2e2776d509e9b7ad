// Commands, acquisition runs and the end of the main window's life.
#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <sys/resource.h>

#include "analysis/charts/bitrate_chart_widget.h"
#include "analysis/charts/charts_controller.h"
#include "analysis/charts/pcr_charts_widget.h"
#include "analysis/charts/services_chart_widget.h"
#include "analysis/etr/etr_lists_widget.h"
#include "analysis/store/analyse_packet.h"
#include "app/settings/setup_form.h"
#include "app/startup/log_file.h"
#include "app/startup/log_lines.h"
#include "app/startup/main_form.h"
#include "app/startup/splash_form.h"
#include "app/widgets/brand_art.h"
#include "app/widgets/category_panel_group.h"

namespace zentrio {

namespace {

QString now_text() { return QDateTime::currentDateTime().toString(QString::fromLatin1(kDateTimeFormat)); }

}  // namespace

void TMainForm::add_log_line(const std::string& line) {
    if (state_) state_->log_list.add(line);
}

void TMainForm::add_memo_line(const QString& line) {
    if (Memo1) Memo1->appendPlainText(line);
}

void TMainForm::log_both(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        add_memo_line(QString::fromStdString(l));
        add_log_line(l);
    }
}

void TMainForm::show_message(const QString& text, const QString& caption) {
    if (hooks_.message) hooks_.message(text, caption);
    else QMessageBox::warning(isVisible() ? this : nullptr, caption, text);
}

// --- Later parts fill these in; the run order around them stays as it is.

void TMainForm::reset_tree(bool force_tables) {
    if (force_tables) CategoryPanelGroup1->expand(0);
    tree_model_->clear();
    static constexpr const char* kRoots[] = {"Tables", "Services", "PID"};
    auto* root = new QStandardItem(QString::fromLatin1(kRoots[CategoryPanelGroup1->open_index()]));
    root->setEditable(false);
    tree_model_->appendRow(root);
    VSTree->setCurrentIndex(root->index());
}

void TMainForm::reset_grids() {
    for (QTableWidget* g : {PIDs_Grid, Services_Grid, eit_pf_grid_, eit_schedule_grid_}) g->setRowCount(0);
}

void TMainForm::arrange_rf_page() {}

void TMainForm::set_rf_boxes_enabled(bool on) {
    for (QGroupBox* b : rf_boxes) b->setEnabled(on);
}

void TMainForm::set_source_idle() {
    AdvGroupBox1->setTitle(QStringLiteral("RF Source "));
    SourceImage->setPixmap(source_picture(2));
    for (QLabel* l : {ActiveFLabel, ActiveBLabel, ActiveSLabel}) l->clear();
}

// --- Start-up

void TMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    ServiceChart->clear();
    arrange_rf_page();
}

void TMainForm::arm_start_timer() {
    if (constructed()) Timer1.start();
}

void TMainForm::Timer1Timer() {
    Timer1.stop();
    LayoutItems[6]->setChecked(true);
    previous_layout_index = 6;
    arrange_rf_page();
    reset_grids();
    PlaySpeedBtnClick(&Timer1);
}

// --- Commands

void TMainForm::ConfigSpeedBtnClick(QObject* sender) {
    if (!hooks_.open_configuration) return;  // no configuration window in this build
    const std::optional<ConfigurationChoice> choice = hooks_.open_configuration(first_configuration);
    if (!choice) return;
    if (first_configuration) {
        set_rf_boxes_enabled(true);
        first_configuration = false;
    }
    configuration_active = choice->locked;
    if (!configuration_active) return;
    log_both(configuration_start_lines(now_text().toStdString(), choice->name.toStdString(),
                                       choice->standard.toStdString(), choice->frequency.toStdString(),
                                       choice->band.toStdString()));
    // Only the "Configuration" button goes on to PLAY; PLAY itself continues.
    if (sender == ConfigSpeedBtn) PlaySpeedBtnClick(ConfigSpeedBtn);
}

void TMainForm::SetupSpeedBtnClick() {
    TSetupForm form(this, settings_, settings_path(), kApplicationTitle, exe_path_, config_home_ + "/autostart");
    if (hooks_.message) form.set_message_sink(hooks_.message);
    form.exec();
}

void TMainForm::AboutClick() {
    TSplashForm about(this, true);
    about.exec();
}

// --- Acquisition

void TMainForm::set_run_buttons(bool running) {
    PlaySpeedBtn->setEnabled(!running);
    ConfigSpeedBtn->setEnabled(!running);
    ConfigItem->setEnabled(!running);
    StopSpeedBtn->setEnabled(running);
    RecordSpeedBtn->setEnabled(running);
    VideoSpeedBtn->setEnabled(running);
    ForwardSpeedBtn->setEnabled(running);
    PrintItem->setEnabled(false);  // enabled by the five-second check of a run
    if (running) LayoutsMenu->setEnabled(true);
}

std::unique_ptr<WorkerThread> TMainForm::create_worker(const WorkerHook& hook) {
    if (!hook) return nullptr;
    RunContext ctx{*state_, caller_, *this, etr_display_enabled};
    return hook(ctx);
}

std::unique_ptr<WorkerThread> TMainForm::create_graph_thread() {
    if (hooks_.workers.graph_thread) return create_worker(hooks_.workers.graph_thread);
    return std::make_unique<TGraphThread>(*state_, caller_, *charts_);
}

void TMainForm::raise_priorities() {
    // Above normal for the run, so the main thread keeps up with the
    // workers' calls; without the privilege to raise it, it stays.
    errno = 0;
    const int old = getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return;
    saved_nice_ = old;
    priorities_raised_ = setpriority(PRIO_PROCESS, 0, std::max(-20, old - 5)) == 0;
}

void TMainForm::restore_priorities() {
    if (priorities_raised_) (void)setpriority(PRIO_PROCESS, 0, saved_nice_);
    priorities_raised_ = false;
}

void TMainForm::PlaySpeedBtnClick(QObject* sender) {
    if (!constructed() || closing_) return;
    if (!configuration_active) {
        ConfigSpeedBtnClick(sender);
        if (!configuration_active) return;
    }
    if (!hooks_.device_ready || !hooks_.device_ready()) {
        show_message(QStringLiteral("Missing KIRO USB device!"));
        return;
    }
    reset_tree(true);
    clear_analysis_state(*state_);
    arrange_rf_page();
    BitstreamChart->reset();
    reset_grids();
    PcrCharts->clear();
    EtrLists->reset_etr_lists(true);

    etr_display_enabled = false;
    state_->values.acquisition_running = true;
    PageControl1->setCurrentIndex(0);
    PageControl2->setCurrentIndex(0);

    raise_priorities();
    if (options_.play_settle_ms > 0) QThread::msleep(static_cast<unsigned long>(options_.play_settle_ms));

    if (!usb_thread_) usb_thread_ = create_worker(hooks_.workers.usb_thread);
    decode_thread_ = create_worker(hooks_.workers.decode_thread);
    rf_thread_ = create_worker(hooks_.workers.rf_thread);
    graph_thread_ = create_graph_thread();
    etr_thread_ = create_worker(hooks_.workers.etr_thread);
    if (!udp_sender_) udp_sender_ = create_worker(hooks_.workers.udp_sender);

    state_->values.play_tick = state_->clock->tick_ms();
    set_run_buttons(true);
    PcrCharts->pause_button()->setText(QStringLiteral("Pause"));
    run_active_ = true;
    const double rate = state_->values.pcr_ts_rate.load() / 1'000'000.0;
    ActiveSLabel->setText(QString::asprintf("Bitrate: %.2f MBit/s", rate));
}

void TMainForm::retire(std::unique_ptr<WorkerThread> t) {
    if (!t) return;
    t->terminate();
    retired_.push_back(std::move(t));
    if (!reaper_.isActive()) reaper_.start();
}

void TMainForm::reap_retired() {
    std::erase_if(retired_, [](const std::unique_ptr<WorkerThread>& t) { return t->finished(); });
    if (retired_.empty()) reaper_.stop();
}

void TMainForm::StopSpeedBtnClick() {
    if (!constructed()) return;
    log_both(end_of_analysis_lines(now_text().toStdString()));
    PlaySpeedBtn->setEnabled(true);
    ConfigSpeedBtn->setEnabled(true);
    ConfigItem->setEnabled(true);
    for (QPushButton* b : {RecordSpeedBtn, VideoSpeedBtn, ForwardSpeedBtn, StopSpeedBtn}) b->setEnabled(false);
    PrintItem->setEnabled(false);
    restore_priorities();

    if (usb_thread_) usb_thread_->terminate();
    if (decode_thread_) decode_thread_->terminate();
    if (rf_thread_) {
        if (hooks_.resume_rf_thread) {
            hooks_.resume_rf_thread(*rf_thread_);
            const qint64 until = QDateTime::currentMSecsSinceEpoch() + 1000;
            pump_messages_until([until] { return QDateTime::currentMSecsSinceEpoch() >= until; });
        }
        rf_thread_->terminate();
    }
    set_source_idle();
    pump_messages_until([this] {
        for (WorkerThread* t : {usb_thread_.get(), decode_thread_.get(), rf_thread_.get()})
            if (t && !t->finished()) return false;
        return true;
    });
    usb_thread_.reset();
    decode_thread_.reset();
    rf_thread_.reset();

    retire(std::move(graph_thread_));
    retire(std::move(etr_thread_));
    if (udp_sender_) {
        udp_sender_->terminate();
        pump_messages_until([this] { return udp_sender_->finished(); });
        udp_sender_.reset();
    }
    PcrCharts->pause_button()->setEnabled(false);
    run_active_ = false;
}

// --- Close and destruction

bool TMainForm::FormCloseQuery() {
    if (hooks_.sleep_front_end) hooks_.sleep_front_end();
    if (rf_thread_) {
        if (hooks_.resume_rf_thread) {
            hooks_.resume_rf_thread(*rf_thread_);
            const qint64 until = QDateTime::currentMSecsSinceEpoch() + 1000;
            pump_messages_until([until] { return QDateTime::currentMSecsSinceEpoch() >= until; });
        }
        rf_thread_->terminate();
    }
    for (WorkerThread* t : {udp_sender_.get(), usb_thread_.get(), decode_thread_.get()})
        if (t) t->terminate();
    // The workers may be inside a call into this thread: keep handling
    // events until each has finished.
    pump_messages_until([this] {
        for (WorkerThread* t : {rf_thread_.get(), udp_sender_.get(), usb_thread_.get(), decode_thread_.get()})
            if (t && !t->finished()) return false;
        return true;
    });
    return true;
}

void TMainForm::closeEvent(QCloseEvent* e) {
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    closing_ = true;
    Timer1.stop();
    e->accept();
}

void TMainForm::FormDestroy() {
    if (destroyed_ || !state_) return;
    destroyed_ = true;
    // No worker call may start from here on; then every worker can be joined.
    for (WorkerThread* t : {graph_thread_.get(), etr_thread_.get(), rf_thread_.get(), udp_sender_.get(),
                            usb_thread_.get(), decode_thread_.get()})
        if (t) t->terminate();
    caller_.shutdown();
    graph_thread_.reset();
    etr_thread_.reset();
    rf_thread_.reset();
    udp_sender_.reset();
    usb_thread_.reset();
    decode_thread_.reset();
    retired_.clear();
    reaper_.stop();
    state_->values.acquisition_running = false;

    std::string error;
    if (!write_log_file(log_file_path(user_folder_), state_->log_list.snapshot(), &error))
        qWarning("%s", error.c_str());
}

TMainForm::~TMainForm() {
    FormDestroy();
    // The views go before the state they show.
    charts_.reset();
    delete takeCentralWidget();
}

}  // namespace zentrio
