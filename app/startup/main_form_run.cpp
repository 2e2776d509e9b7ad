// The window's commands, what it shows of the run cycle, and the end of its
// life. The run itself is the acquisition controller's.
#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>

#include <QWindow>
#include <algorithm>
#include <shared_mutex>
#include "present/tree/section_hex_view.h"

#include "analysis/charts/bitrate_chart_widget.h"
#include "analysis/charts/charts_controller.h"
#include "analysis/charts/pcr_charts_widget.h"
#include "analysis/charts/services_chart_widget.h"
#include "analysis/etr/etr_lists_widget.h"
#include "app/layouts/layout_rules.h"
#include "app/settings/adapters.h"
#include "app/settings/known_folders.h"
#include "app/settings/setup_form.h"
#include "app/startup/main_form.h"
#include "app/startup/splash_form.h"
#include "app/widgets/brand_art.h"
#include "app/widgets/category_panel_group.h"
#include "app/widgets/data_grids.h"
#include "app/widgets/epg_page.h"
#include "frontend/rf/rf_page.h"
#include "output/streaming/stream_form.h"
#include "output/tv/tv_page.h"
#include "output/udp_sender/brodcast_thread.h"
#include "present/tree/tree_model.h"

namespace zentrio {

namespace {

// Pages of the right-hand side.
constexpr int kRfPage = 0;
constexpr int kBitratePage = 1;
constexpr int kServicePage = 2;
// The source box's caption has at least this much room (96 DPI).
constexpr int kSourceCaptionLeast = 160;

QString pcr_row_text(uint16_t pid, const std::string& services) {
    QString row = QString::asprintf("0x%X (%u)", unsigned(pid), unsigned(pid));
    if (!services.empty()) row += QStringLiteral(" - service ") + QString::fromStdString(services);
    return row;
}

}  // namespace

void TMainForm::add_log_line(const std::string& line) {
    if (session_) session_->state().log_list.add(line);
}

void TMainForm::add_memo_line(const QString& line) {
    if (log_view_) log_view_->appendPlainText(line);
}

void TMainForm::show_message(const QString& text, const QString& caption) {
    if (hooks_.message)
        hooks_.message(text, caption);
    else
        QMessageBox::warning(isVisible() ? this : nullptr, caption, text);
}

// --- Views

void TMainForm::reset_grids() {
    ResetDataGrid(pids_grid_);
    ResetDataGrid(services_grid_);
    guide_page_->ResetEpgGrids();
}

void TMainForm::setup_tree_model() {
    TablesView& view = session_->tables_view();
    tree_model_ = new TreeModel(view.tree(), this);
    // Pictures only in the Services view; the program list is read under its lock.
    tree_model_->set_image_index([this](const TreeNode* n) {
        if (session_->tables_view().mode() != kServicesView) return -1;
        AnalysisState& s = session_->state();
        std::shared_lock lock(s.store_lock);
        return ServicesImageIndex(s.program_list, n);
    });
    tree_model_->set_image([this](int index) { return QVariant(tree_images_.icon(index)); });
    // A PID node of the PIDs view may be dragged onto the bitrate chart.
    tree_model_->set_drag_allowed([this](const TreeNode* n) {
        return session_->tables_view().mode() == kPidsView && n->level() == 1 &&
               n->child_count() > 0;
    });
    tree_model_->attach(tree_view_);
}

void TMainForm::setup_section_hex_view() {
    const auto show_current = [this] {
        section_hex_view_->ShowNode(tree_model_->node(tree_view_->currentIndex()));
    };
    connect(tree_view_->selectionModel(), &QItemSelectionModel::currentChanged, this, show_current);
    // The tree changed under the current node: its section may be new.
    connect(tree_model_, &TreeModel::synced, this, show_current);
    connect(tree_model_, &TreeModel::replaced, this, show_current);
    connect(section_hex_view_, &SectionHexView::byteClicked, this, [this](quint32 offset) {
        const TreeNode* current = tree_model_->node(tree_view_->currentIndex());
        const TreeNode* section = current ? current->section_node() : nullptr;
        if (!section || section->facts().section.get() != section_hex_view_->section()) return;
        const TreeNode* target = section->DeepestCovering(offset);
        if (!target) return;
        const QModelIndex index = tree_model_->index_of(target);
        tree_view_->setCurrentIndex(index);
        tree_view_->scrollTo(index);
        // A byte of a field without a line of its own lights that field only.
        section_hex_view_->ShowNodeAt(target, offset);
    });
}

void TMainForm::sync_pcr_list() {
    QListWidget* list = pcr_charts_->pcr_list();
    const std::vector<uint16_t> pids = session_->pcr_pids();
    const auto& services = session_->tables_view().pids_state().pcr_services;
    for (size_t i = 0; i < pids.size(); ++i) {
        const auto named = services.find(pids[i]);
        const QString text =
            pcr_row_text(pids[i], named == services.end() ? std::string() : named->second);
        if (i < size_t(list->count())) {
            if (list->item(int(i))->text() != text) list->item(int(i))->setText(text);
        } else {
            list->addItem(text);
        }
    }
}

void TMainForm::fill_view_grids() {
    TablesView& view = session_->tables_view();
    ServicesViewState& services = view.services_state();
    AddServicesRows(services_grid_, services.new_rows);
    services.new_rows.clear();
    PidsViewState& pids = view.pids_state();
    AddPidRows(pids_grid_, pids.new_rows);
    UpdatePidRates(pids_grid_, pids.rates);
    pids.new_rows.clear();
    pids.rates.clear();
}

void TMainForm::set_rf_boxes_enabled(bool on) {
    for (QGroupBox* b : rf_boxes_) b->setEnabled(on);
}

void TMainForm::show_source(const SourceBox& box) {
    source_ = box;
    source_image_->setPixmap(source_picture(box.image));
    frequency_label_->setText(QString::fromStdString(box.frequency));
    band_label_->setText(QString::fromStdString(box.band));
    bitrate_label_->setText(QString::fromStdString(box.bitrate));
    // The box is as wide as its labels; a network name longer than they
    // are is shortened in the caption (whole in the tooltip) rather than
    // pushing the buttons beside it off a small screen.
    int labels = 0;
    for (const QLabel* l : {frequency_label_, band_label_, bitrate_label_})
        labels = std::max(labels, l->sizeHint().width());
    const int room = std::max(labels + source_image_->sizeHint().width(),
                              scaled(kSourceCaptionLeast, current_dpi_));
    const QString caption = QString::fromStdString(box.caption);
    const QString shown = source_box_->fontMetrics().elidedText(caption, Qt::ElideRight, room);
    source_box_->setTitle(shown);
    source_box_->setToolTip(shown == caption ? QString() : caption.trimmed());
}

void TMainForm::set_run_buttons(bool running) {
    play_button_->setEnabled(!running);
    config_button_->setEnabled(!running);
    config_item_->setEnabled(!running);
    stop_button_->setEnabled(running);
    const bool streaming = running && !stream_window_;
    for (QPushButton* b : {record_button_, video_button_, forward_button_})
        b->setEnabled(streaming);
    report_item_->setEnabled(false);  // enabled by the periodic check of a run
    layouts_menu_->setEnabled(hooks_.layout_click && (running || layouts_menu_->isEnabled()));
}

// --- Start-up

void TMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (QWindow* w = windowHandle(); w != nullptr && !dpi_tracked_) {
        dpi_tracked_ = true;
        // The monitor's DPI follows the window from screen to screen.
        connect(w, &QWindow::screenChanged, this, [this](QScreen* s) {
            if (s != nullptr) current_dpi_ = qRound(s->logicalDotsPerInch());
        });
        if (w->screen() != nullptr) current_dpi_ = qRound(w->screen()->logicalDotsPerInch());
    }
    services_chart_->clear();
}

void TMainForm::arm_start_timer() {
    if (constructed()) start_timer_.start();
}

void TMainForm::start_tick() {
    start_timer_.stop();
    layout_items_[6]->setChecked(true);
    previous_layout_index_ = 6;
    reset_grids();
    controller_->play();
}

// --- Commands

void TMainForm::ConfigSpeedBtnClick(QObject* sender) {
    // Only the "Configuration" button goes on to PLAY.
    if (constructed()) controller_->configure(sender == config_button_);
}

void TMainForm::PlaySpeedBtnClick() {
    if (constructed() && !closing_) controller_->play();
}

void TMainForm::StopSpeedBtnClick() {
    if (constructed()) controller_->stop();
}

void TMainForm::SetupSpeedBtnClick() {
    // The dialog shows what is stored now: the file may have been written
    // since the window read it (the first start's seeding, another window).
    Settings stored = settings_;
    if (read_settings(settings_path(), {documents_folder(), videos_folder()}, stored)) {
        stored.receiver = settings_.receiver;
        settings_ = stored;
    }
    TSetupForm form(this, settings_, settings_path(), kApplicationTitle, exe_path_,
                    config_home_ + "/autostart");
    if (hooks_.message) form.set_message_sink(hooks_.message);
    form.exec();
}

TStreamForm* TMainForm::stream_form() const {
    return static_cast<TStreamForm*>(stream_form_.data());
}

UdpSenderLoop* TMainForm::current_sender() const {
    auto* t = dynamic_cast<TBrodcastThread*>(controller_->worker(WorkerRole::UdpSender));
    return t ? &t->loop() : nullptr;
}

void TMainForm::open_streaming(StreamingMode mode) {
    if (stream_window_ || !running()) return;
    for (QPushButton* b : {record_button_, video_button_, forward_button_}) b->setEnabled(false);
    stream_window_ = true;
    if (hooks_.open_streaming) {
        hooks_.open_streaming(mode);
        return;
    }
    StreamingManager::Environment env;
    env.settings.local_port = settings_.local_port;
    env.settings.remote_ip = settings_.remote_ip;
    env.settings.remote_port = settings_.remote_port;
    env.settings.local_ip = settings_.local_ip;
    env.settings.vlc_path = settings_.vlc_path;
    env.settings.vlc_options = settings_.vlc_options;
    env.settings.record_dir = settings_.record_dir;
    env.settings.documents = documents_folder();
    std::vector<std::string> adapters;
    list_adapters(adapters);
    for (const AdapterAddress& a : local_ipv4_addresses()) {
        for (size_t i = 0; i + 1 < adapters.size(); i += 2) {
            if (adapters[i] != a.interface_name) continue;
            env.adapters.push_back({adapters[i + 1], a.address});
            break;
        }
    }
    env.sender = [this] { return current_sender(); };
    env.now_ms = [] {
        static const QElapsedTimer since = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return int64_t(since.elapsed());
    };
    StreamFormHooks h;
    h.message = [this](const QString& text) { show_message(text); };
    h.memo = [this](const QString& line) { add_memo_line(line); };
    h.last_record_file = &last_record_file_;
    h.closed = [this] { streaming_closed(); };
    auto* form = new TStreamForm(this, mode, std::move(env), std::move(h));
    stream_form_ = form;
    form->show();
}

void TMainForm::streaming_closed() {
    stream_window_ = false;
    stream_form_ = nullptr;
    // The commands come back while a run goes on.
    const bool on = running() && !play_button_->isEnabled();
    for (QPushButton* b : {record_button_, video_button_, forward_button_}) b->setEnabled(on);
}

void TMainForm::close_streaming() {
    if (hooks_.open_streaming) {
        if (stream_window_ && hooks_.close_streaming) hooks_.close_streaming();
        stream_window_ = false;
        return;
    }
    // At once, not later: the sender it points to is about to end.
    if (stream_form_) delete stream_form_.data();
    stream_window_ = false;
}

void TMainForm::AboutClick() {
    TSplashForm about(this, true);
    about.exec();
}

void TMainForm::set_receiver_commands_enabled(bool on) {
    play_button_->setEnabled(on);
    config_button_->setEnabled(on);
    config_item_->setEnabled(on);
}

// --- What the run cycle shows

void TMainForm::show_message(const std::string& text) {
    show_message(QString::fromStdString(text));
}

void TMainForm::memo_lines(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) add_memo_line(QString::fromStdString(l));
}

void TMainForm::first_configuration_accepted() {
    set_rf_boxes_enabled(true);
}

void TMainForm::analysis_reset(AnalysisSession::Reset why) {
    const bool play = why == AnalysisSession::Reset::Play;
    // The session already shows the Tables view after a Play reset; the
    // panel follows without switching views again.
    if (play) tree_panels_->expand(0);
    tree_view_->setCurrentIndex(tree_model_->index(0, 0));
    bitrate_chart_->reset();
    reset_grids();
    services_chart_->clear();
    QListWidget* pcr_list = pcr_charts_->pcr_list();
    pcr_list->clear();
    pcr_charts_->clear();
    pcr_charts_->pause_button()->setEnabled(false);  // until a PCR PID is chosen
    if (play) {
        // Before any configuration the page shows every box; a run arranges
        // it for its standard when its RF thread starts.
        if (!controller_->choices().configuration_active) rf_page_->arrange_rf_page(-1, false);
        right_pages_->setCurrentIndex(kRfPage);
        rf_views_->setCurrentIndex(0);
        shown_network_name_.clear();
    } else {
        // The RF indicators at rest: the source box shows the lost lock.
        rf_page_->set_idle();
        SourceBox box = source_;
        box.image = SourceBox::kUnlocked;
        show_source(box);
    }
}

void TMainForm::run_started(const SourceBox& source) {
    run_start_ = QDateTime::currentDateTime();
    set_run_buttons(true);
    arrange_rf_views();
    tv_page_->run_started();
    pcr_charts_->pause_button()->setText(QStringLiteral("Pause"));
    show_source(source);
}

void TMainForm::run_ending() {
    // Before the sender it hands destinations to ends.
    close_streaming();
    tv_page_->run_stopped();
    play_button_->setEnabled(true);
    config_button_->setEnabled(true);
    config_item_->setEnabled(true);
    for (QPushButton* b : {record_button_, video_button_, forward_button_, stop_button_})
        b->setEnabled(false);
    report_item_->setEnabled(false);
}

void TMainForm::run_ended() {
    rf_page_->hide_buffering();
    show_source(SourceBox{});
    close_streaming();
    pcr_charts_->pause_button()->setEnabled(false);
}

void TMainForm::run_resumed() {
    SourceBox box = source_;
    box.image = SourceBox::kLocked;
    show_source(box);
}

void TMainForm::tables_updated() {
    // The first rate measured shows at once, not at the next periodic check.
    if (source_.bitrate == kBitrateMeasuring) show_measured_bitrate();
    sync_pcr_list();
    fill_view_grids();
    // New services reach the TV page's list, looked for once a second.
    if (!services_refresh_.isValid() || services_refresh_.elapsed() >= 1000) {
        services_refresh_.start();
        tv_page_->fill_programs_from_services();
    }
    // The network's name renames the source box.
    const std::string& name = session_->network_name();
    if (!name.empty() && name != shown_network_name_) {
        shown_network_name_ = name;
        SourceBox box = source_;
        rename_source(box, name);
        show_source(box);
    }
}

void TMainForm::open_feed() {
    tv_page_->open_feed_once();
}

void TMainForm::periodic_check() {
    // The tuned standard is known once the RF thread has read it.
    if (layout_index_ >= 0) arrange_rf_views();
    if (hooks_.print_report && !report_item_->isEnabled()) report_item_->setEnabled(true);
    QListWidget* list = pcr_charts_->pcr_list();
    if (list->count() > 0 && list->selectedItems().isEmpty()) {
        pcr_charts_->select_row(0);
        pcr_charts_->pause_button()->setEnabled(true);
    }
    // New services reach an open guide page without leaving it; after a
    // reset it shows the first service again.
    if (right_pages_->currentWidget() == guide_page_) {
        guide_page_->EPG_TabShow();
        guide_page_->select_first_service();
        guide_page_->refresh_guide();
    }
    show_measured_bitrate();
}

void TMainForm::show_measured_bitrate() {
    const MeasuredValues& v = session_->state().values;
    const double pcr_rate = v.pcr_ts_rate.load();
    SourceBox box = source_;
    box.bitrate = bitrate_label(pcr_rate > 0 ? pcr_rate : v.usb_rate.load());
    show_source(box);
}

// --- Close and destruction

bool TMainForm::FormCloseQuery() {
    close_streaming();
    tv_page_->run_stopped();
    controller_->close();
    return true;
}

void TMainForm::closeEvent(QCloseEvent* e) {
    if (constructed() && !FormCloseQuery()) {
        e->ignore();
        return;
    }
    closing_ = true;
    start_timer_.stop();
    e->accept();
}

void TMainForm::FormDestroy() {
    if (destroyed_ || !constructed()) return;
    destroyed_ = true;
    controller_->shutdown([this] { caller_.shutdown(); });
    // Every line is in the file already.
    session_->state().log_list.set_sink({});
    log_file_.reset();
}

TMainForm::~TMainForm() {
    // The streaming window reports its end to this one: it goes while this
    // window's buttons still exist.
    if (stream_form_) delete stream_form_.data();
    FormDestroy();
    // The views, the tree's model among them, go before the session they show.
    charts_.reset();
    delete takeCentralWidget();
    delete tree_model_;
    tree_model_ = nullptr;
    controller_.reset();
    session_.reset();
}

}  // namespace zentrio
