// Commands, acquisition runs and the end of the main window's life.
#include <sys/resource.h>
#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTreeView>
#include <QWindow>
#include <shared_mutex>

#include <QListWidget>
#include "analysis/charts/bitrate_chart_widget.h"
#include "analysis/charts/charts_controller.h"
#include "analysis/charts/pcr_charts_widget.h"
#include "analysis/charts/services_chart_widget.h"
#include "analysis/etr/etr_lists_widget.h"
#include "analysis/store/analyse_packet.h"
#include "analysis/tables/decode_thread.h"
#include "app/settings/setup_form.h"
#include "app/startup/log_file.h"
#include "app/startup/log_lines.h"
#include "app/startup/main_form.h"
#include "app/startup/splash_form.h"
#include "app/widgets/brand_art.h"
#include "app/widgets/category_panel_group.h"
#include "app/widgets/data_grids.h"
#include "app/widgets/epg_page.h"
#include "frontend/rf/rf_page.h"
#include "present/tree/tree_model.h"

namespace zentrio {

namespace {

QString now_text() {
    return QDateTime::currentDateTime().toString(QString::fromLatin1(kDateTimeFormat));
}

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
    if (hooks_.message)
        hooks_.message(text, caption);
    else
        QMessageBox::warning(isVisible() ? this : nullptr, caption, text);
}

// --- Later parts fill these in; the run order around them stays as it is.

void TMainForm::reset_tree(bool force_tables) {
    if (force_tables) CategoryPanelGroup1->expand(0);
    if (!tables_view_) return;
    tables_view_->ResetTree(force_tables);
    VSTree->setCurrentIndex(tree_model_->index(0, 0));
}

void TMainForm::reset_grids() {
    ResetDataGrid(PIDs_Grid);
    ResetDataGrid(Services_Grid);
    EPG_Tab->ResetEpgGrids();
}

void TMainForm::setup_tree_model() {
    tree_model_ = new TreeModel(tables_view_->tree(), this);
    // Pictures only in the Services view; the program list is read under its lock.
    tree_model_->set_image_index([this](const TreeNode* n) {
        if (tables_view_->mode() != kServicesView) return -1;
        std::shared_lock lock(state_->store_lock);
        return ServicesImageIndex(state_->program_list, n);
    });
    tree_model_->set_image([this](int index) { return QVariant(tree_images_.icon(index)); });
    // A PID node of the PIDs view may be dragged onto the bitrate chart.
    tree_model_->set_drag_allowed([this](const TreeNode* n) {
        return tables_view_->mode() == kPidsView && n->level() == 1 && n->child_count() > 0;
    });
    tree_model_->attach(VSTree);
}

void TMainForm::fill_view_grids() {
    if (!tables_view_) return;
    ServicesViewState& services = tables_view_->services_state();
    AddServicesRows(Services_Grid, services.new_rows);
    services.new_rows.clear();
    PidsViewState& pids = tables_view_->pids_state();
    if (!pids.new_rows.empty()) {
        // New PID rows are when the PIDs view names each PCR PID's service.
        QListWidget* list = PcrCharts->pcr_list();
        for (const std::string& row : *tables_view_->dissect().pcr_list_box) {
            const size_t mark = row.find(" - service ");
            if (mark == std::string::npos) continue;
            const QString plain = QString::fromStdString(row.substr(0, mark));
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->text() == plain)
                    list->item(i)->setText(QString::fromStdString(row));
        }
    }
    AddPidRows(PIDs_Grid, pids.new_rows);
    UpdatePidRates(PIDs_Grid, pids.rates);
    pids.new_rows.clear();
    pids.rates.clear();
}

void TMainForm::arrange_rf_page() {
    // A run arranges the page for its standard when its RF thread starts.
    if (RfTab && !configuration_active) RfTab->arrange_rf_page(-1, false);
}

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
    if (QWindow* w = windowHandle(); w != nullptr && !dpi_tracked_) {
        dpi_tracked_ = true;
        // The monitor's DPI follows the window from screen to screen.
        connect(w, &QWindow::screenChanged, this, [this](QScreen* s) {
            if (s != nullptr) current_dpi = qRound(s->logicalDotsPerInch());
        });
        if (w->screen() != nullptr) current_dpi = qRound(w->screen()->logicalDotsPerInch());
    }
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
    const std::optional<ConfigurationChoice> choice =
        hooks_.open_configuration(first_configuration);
    if (!choice) return;
    if (first_configuration) {
        set_rf_boxes_enabled(true);
        first_configuration = false;
    }
    configuration_active = choice->locked;
    if (!configuration_active) return;
    play_priority_index = choice->priority_index;
    packets_per_transfer = choice->packets_per_transfer;
    log_both(configuration_start_lines(
        now_text().toStdString(), choice->name.toStdString(), choice->standard.toStdString(),
        choice->frequency.toStdString(), choice->band.toStdString()));
    // Only the "Configuration" button goes on to PLAY; PLAY itself continues.
    if (sender == ConfigSpeedBtn) PlaySpeedBtnClick(ConfigSpeedBtn);
}

void TMainForm::SetupSpeedBtnClick() {
    TSetupForm form(this, settings_, settings_path(), kApplicationTitle, exe_path_,
                    config_home_ + "/autostart");
    if (hooks_.message) form.set_message_sink(hooks_.message);
    form.exec();
}

void TMainForm::open_streaming(StreamingMode mode) {
    if (!hooks_.open_streaming || stream_window) return;  // no streaming manager in this build
    for (QPushButton* b : {RecordSpeedBtn, VideoSpeedBtn, ForwardSpeedBtn}) b->setEnabled(false);
    stream_window = true;
    hooks_.open_streaming(mode);
}

void TMainForm::streaming_closed() {
    stream_window = false;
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
    RunContext ctx{*state_, caller_, *this, etr_model.etr_display_enabled};
    return hook(ctx);
}

std::unique_ptr<WorkerThread> TMainForm::create_graph_thread() {
    if (hooks_.workers.graph_thread) return create_worker(hooks_.workers.graph_thread);
    return std::make_unique<TGraphThread>(*state_, caller_, *charts_, hooks_.tables_pending,
                                          options_.graph_timing);
}

std::unique_ptr<WorkerThread> TMainForm::create_decode_thread() {
    if (hooks_.workers.decode_thread) return create_worker(hooks_.workers.decode_thread);
    return std::make_unique<TDecodeThread>(*tables_, caller_,
                                           [this](uint16_t pid) { tree_update(pid); });
}

std::unique_ptr<WorkerThread> TMainForm::create_etr_thread() {
    if (hooks_.workers.etr_thread) return create_worker(hooks_.workers.etr_thread);
    return std::make_unique<TEtrThread>(etr_model, state_->etr_counters, state_->values, caller_,
                                        options_.etr_period_ms);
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
    epg_store_.clear();
    reset_table_lists(*tables_);
    pcr_feed_->select_pid(0);
    PcrCharts->pcr_list()->clear();
    arrange_rf_page();
    BitstreamChart->reset();
    reset_grids();
    PcrCharts->clear();
    PcrCharts->pause_button()->setEnabled(false);  // until the first PCR PID is chosen
    EtrLists->reset_etr_lists(true);

    etr_display_enabled = false;
    state_->values.acquisition_running = true;
    PageControl1->setCurrentIndex(0);
    PageControl2->setCurrentIndex(0);

    raise_priorities();
    if (options_.play_settle_ms > 0)
        QThread::msleep(static_cast<unsigned long>(options_.play_settle_ms));

    if (!usb_thread_) usb_thread_ = create_worker(hooks_.workers.usb_thread);
    decode_thread_ = create_decode_thread();
    rf_thread_ = create_worker(hooks_.workers.rf_thread);
    graph_thread_ = create_graph_thread();
    etr_thread_ = create_etr_thread();
    if (!udp_sender_) udp_sender_ = create_worker(hooks_.workers.udp_sender);

    state_->values.play_tick = state_->clock->tick_ms();
    lock_tick_ = state_->values.play_tick;
    check_tick_ = state_->values.play_tick;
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
    for (QPushButton* b : {RecordSpeedBtn, VideoSpeedBtn, ForwardSpeedBtn, StopSpeedBtn})
        b->setEnabled(false);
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
    if (RfTab) RfTab->hide_buffering();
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
    if (stream_window && hooks_.close_streaming) hooks_.close_streaming();
    stream_window = false;
    PcrCharts->pause_button()->setEnabled(false);
    run_active_ = false;
}

void TMainForm::frontend_lock_changed(bool locked) {
    if (!constructed() || !run_active_) return;
    const uint32_t now = state_->clock->tick_ms();
    const bool running = state_->values.acquisition_running.load();
    if (running == locked) {
        lock_tick_ = now;
        return;
    }
    if (running && now - lock_tick_ > 199) {
        state_->values.acquisition_running = false;
        reset_tree(false);
        BitstreamChart->reset();
        clear_analysis_state(*state_);
        epg_store_.clear();
        EPG_Tab->clear_services();
        reset_table_lists(*tables_);
        PcrCharts->pcr_list()->clear();
        PcrCharts->pause_button()->setEnabled(false);
        EtrLists->reset_etr_lists(true);
    } else if (!running && now - lock_tick_ >= 200) {
        state_->values.acquisition_running = true;
        etr_display_enabled = false;
    }
}

void TMainForm::tree_update(uint16_t pid) {
    if (!constructed() || closing_) return;
    if (tables_view_) tables_view_->HandleTablePid(pid);
    if (hooks_.table_tree_update) hooks_.table_tree_update(pid);
    sync_pcr_list();
    fill_view_grids();  // after the PCR list has its rows, which the PIDs view annotates
    if (state_->clock->tick_ms() - check_tick_ >= options_.report_check_ms) periodic_check();
}

void TMainForm::sync_pcr_list() {
    // Until the tree's PMT dissection notes them, the window notes the
    // PIDs of every current PMT itself.
    if (!hooks_.table_tree_update) {
        if (const auto programs = tables_->programs.load())
            for (const ProgramTables& p : programs->programs)
                if (p.pmt) note_pmt_pids(*tables_, *p.pmt);
    }
    QListWidget* list = PcrCharts->pcr_list();
    const std::vector<uint16_t> pids = tables_->pcr_pid_list.pids();
    for (size_t i = static_cast<size_t>(list->count()); i < pids.size(); ++i)
        list->addItem(QString::asprintf("0x%X (%u)", unsigned(pids[i]), unsigned(pids[i])));
}

void TMainForm::periodic_check() {
    check_tick_ = state_->clock->tick_ms();
    if (!PrintItem->isEnabled()) PrintItem->setEnabled(true);
    QListWidget* list = PcrCharts->pcr_list();
    if (list->count() > 0 && list->selectedItems().isEmpty()) {
        PcrCharts->select_row(0);
        PcrCharts->pause_button()->setEnabled(true);
    }
    // New services reach an open guide page without leaving it.
    if (PageControl1->currentWidget() == EPG_Tab) EPG_Tab->EPG_TabShow();
    const double pcr_rate = state_->values.pcr_ts_rate.load();
    const double rate = pcr_rate > 0 ? pcr_rate : state_->values.usb_rate.load();
    ActiveSLabel->setText(QString::asprintf("Bitrate: %.2f MBit/s", rate / 1'000'000.0));
}

void TMainForm::refresh_etr_list(int n) {
    if (etr_display_enabled.load() && EtrLists) EtrLists->refresh_list(n);
}

// --- Close and destruction

bool TMainForm::FormCloseQuery() {
    if (hooks_.sleep_front_end) hooks_.sleep_front_end();
    if (stream_window && hooks_.close_streaming) hooks_.close_streaming();
    stream_window = false;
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
        for (WorkerThread* t :
             {rf_thread_.get(), udp_sender_.get(), usb_thread_.get(), decode_thread_.get()})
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
    for (WorkerThread* t : {graph_thread_.get(), etr_thread_.get(), rf_thread_.get(),
                            udp_sender_.get(), usb_thread_.get(), decode_thread_.get()})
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
    if (!write_log_file(log_file_path(user_folder_), state_->log_list, &error))
        qWarning("%s", error.c_str());
}

TMainForm::~TMainForm() {
    FormDestroy();
    // The views go before the state they show.
    charts_.reset();
    delete takeCentralWidget();
}

}  // namespace zentrio
