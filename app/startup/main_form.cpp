/*
 * Builds the program's main window and wires it to the analysis. The constructor creates the
 * shared analysis session and the acquisition controller, resolves the user and log folders, opens
 * the log and reads the settings. It then builds the menu and the left, centre and bottom regions,
 * whose pages read from the session. The charts controller is made only after the chart widgets
 * exist, and the worker factories only after the charts controller, since the chart feeder draws
 * through it. The start timer is connected here but armed later by arm_start_timer, which main
 * calls after the splash step.
 */
#include "app/startup/main_form.h"

#include "present/tree/tree_model.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>

#include <QVBoxLayout>
#include <algorithm>
#include <new>
#include <shared_mutex>
#include "present/tree/section_hex_view.h"

#include "analysis/charts/bitrate_chart_widget.h"
#include "analysis/charts/charts_controller.h"
#include "analysis/charts/pcr_charts_widget.h"
#include "analysis/charts/services_chart_widget.h"
#include "analysis/etr/etr_lists_widget.h"
#include "app/layouts/layout_rules.h"
#include "app/settings/known_folders.h"
#include "app/settings/user_folder.h"
#include "app/widgets/brand_art.h"
#include "app/widgets/category_panel_group.h"
#include "app/widgets/epg_page.h"
#include "app/widgets/lower_pane_splitter.h"
#include "app/widgets/tree_width_fitter.h"
#include "frontend/rf/rf_page.h"
#include "output/tv/tv_page.h"
#include "output/udp_sender/brodcast_thread.h"

namespace zentrio {

namespace {

// A PID without a packet for this long carries nothing now.
constexpr uint32_t kPidQuietMs = 2000;

// Lines the "Log Info" memo keeps; older ones scroll away.
constexpr int kMemoLines = 5000;

// A grid column's title and its design width in pixels.
struct Column {
    const char* title;
    int width;
};

// Grids of the "Bitrate" and "Service" pages (their empty form).
constexpr Column kPidColumns[] = {{"PID", 80},       {"Service", 150}, {"Bitrate", 100},
                                  {"Scrambled", 60}, {"PCR", 60},      {"Type", 150}};
constexpr Column kServiceColumns[] = {{"\u2116", 50},  {"Name", 150},     {"ID", 70},
                                      {"Type", 200},   {"Provider", 150}, {"Scrambled", 50},
                                      {"Bitrate", 100}};

// Each column gets the larger of its design width and its title's width plus 16 pixels; a title
// measuring 58 pixels in a 60-pixel column gives 74.
template <size_t N>
QTableWidget* make_grid(QWidget* parent, const char* name, const Column (&cols)[N]) {
    auto* g = new QTableWidget(parent);
    g->setObjectName(QLatin1String(name));
    g->setColumnCount(static_cast<int>(N));
    QStringList titles;
    for (const Column& c : cols) titles << QString::fromUtf8(c.title);
    g->setHorizontalHeaderLabels(titles);
    // The design widths, widened where this font needs more for a title.
    const QFontMetrics fm(g->horizontalHeader()->font());
    for (size_t i = 0; i < N; ++i)
        g->setColumnWidth(
            static_cast<int>(i),
            std::max(cols[i].width, fm.horizontalAdvance(QString::fromUtf8(cols[i].title)) + 16));
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    g->horizontalHeader()->setStretchLastSection(true);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setAlternatingRowColors(true);
    g->setGridStyle(Qt::SolidLine);
    return g;
}

// A button of the bottom row: its design size where there is room, down
// to its whole caption where the window is narrow.
class BarButton final : public QPushButton {
  public:
    using QPushButton::QPushButton;
    static constexpr int kDesignWidth = 92, kDesignHeight = 38;
    // The preferred size is at least 92 by 38, or larger when the caption needs it.
    QSize sizeHint() const override {
        const QSize s = QPushButton::sizeHint();
        return {std::max(s.width(), kDesignWidth), std::max(s.height(), kDesignHeight)};
    }
    // The minimum keeps the design height but only the caption's natural width, so a narrow window
    // shrinks a button down to its text and no further; a caption needing 70 pixels gives a
    // preferred 92 and a minimum 70.
    QSize minimumSizeHint() const override {
        return {QPushButton::sizeHint().width(), sizeHint().height()};
    }
};

// Adds a trailing '/' to a non-empty folder; an empty one stays empty.
std::string with_delimiter(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

TMainForm::TMainForm(MainFormOptions options, WindowHooks hooks, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    // The window's own report and layouts unless the caller brings its own.
    if (!hooks_.print_report) hooks_.print_report = [this] { PrintItemClick(); };
    if (!hooks_.layout_click) hooks_.layout_click = [this](int index) { LayoutClick(index); };

    // The shared records of every analysis; without them nothing can run.
    try {
        // A function-local static, so the default clock outlives the window and every session
        // built on it.
        static SteadyClock steady;
        Clock& clock = options_.clock ? *options_.clock : steady;
        session_ = std::make_unique<AnalysisSession>(
            clock, SessionOptions{options_.store_size, options_.report_check_ms});
    } catch (const std::bad_alloc&) {
        show_message(QStringLiteral("Out of memory!"));
        return;
    }
    ControllerOptions run;
    run.play_settle_ms = options_.play_settle_ms;
    run.etr_period_ms = options_.etr_period_ms;
    run.pump_until = [](const std::function<bool()>& done) { pump_messages_until(done); };
    // Timestamps for the controller, as day/month/year and 24-hour time.
    run.now_text = [] {
        return QDateTime::currentDateTime()
            .toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))
            .toStdString();
    };
    // The controller is built on the session, so the session must exist first.
    controller_ = std::make_unique<AcquisitionController>(*session_, caller_,
                                                          static_cast<RunView&>(*this), run);

    // A non-positive reported DPI falls back to 96; the layout reference DPI is fixed at 96.
    current_dpi_ = logicalDpiX() > 0 ? logicalDpiX() : 96;
    layout_dpi_ = 96;

    // Options given by the caller replace the XDG config home and the running program's path.
    config_home_ = options_.config_home.empty() ? config_home() : options_.config_home;
    exe_path_ = options_.exe_path.empty() ? QCoreApplication::applicationFilePath().toStdString()
                                          : options_.exe_path;
    // An explicit user folder holds both the settings and the log; otherwise resolve_user_folders
    // decides, which may split them between the config and state homes.
    const UserFolders folders = options_.user_folder.empty()
                                    ? resolve_user_folders(config_home_, state_home())
                                    : UserFolders{with_delimiter(options_.user_folder),
                                                  with_delimiter(options_.user_folder)};
    user_folder_ = folders.settings;
    // The log is opened before the settings are read, and it needs session_ for its sink.
    open_log_file(folders.log);
    std::string unusable;
    // On failure settings_ is still filled and unusable holds the reason, which is reported once
    // the regions exist.
    const bool settings_read =
        read_settings(settings_path(), {documents_folder(), videos_folder()}, settings_, &unusable);
    // The saved layout is read but not restored at start.
    layout_index_ = -1;

    build_menu();
    build_regions();
    apply_style();
    // Built after build_regions, because it draws into the chart widgets and services grid created
    // there.
    charts_ = std::make_unique<ChartsController>(session_->state(), *bitrate_chart_,
                                                 *services_chart_, *services_grid_, *pcr_charts_);
    // The program's streams as its current PMT lists them.
    charts_->set_stream_pids([](const s_program_list& p) {
        std::vector<uint16_t> pids;
        if (p.streams)
            for (const es_entry& e : p.streams->streams) pids.push_back(e.elementary_pid);
        return pids;
    });
    // After charts_, which the chart feeder factory dereferences.
    install_workers();
    connect(pcr_charts_, &PcrChartsWidget::pauseToggled, this, [this](bool paused) {
        // The cast gives null when no chart worker of that type is running, and the toggle is then
        // ignored.
        if (auto* g = dynamic_cast<TGraphThread*>(controller_->worker(WorkerRole::Charts)))
            paused ? g->suspend() : g->resume();
    });
    connect(etr_lists_, &EtrListsWidget::resetRequested, this, [this] {
        reset_eit_assembly(session_->tables());
        etr_lists_->reset_etr_lists(true);
    });

    // Initial state: the first tree panel open, the RF boxes disabled, an empty source box, and
    // the RF T2 tab, index 6, hidden.
    tree_panels_->expand(0);
    set_rf_boxes_enabled(false);
    show_source(SourceBox{});
    set_run_buttons(false);
    etr_lists_->reset_etr_lists(false);
    right_pages_->setTabVisible(6, false);  // "RF T2"

    // Reported in the log file, in the memo and in a message box.
    if (!settings_read) {
        // Said once; the user's file stays as it is and nothing writes over it.
        const std::string text =
            "Settings.ini cannot be used (" + unusable +
            "): the program runs on its defaults and leaves the file as it is.";
        add_log_line(text);
        add_memo_line(QString::fromStdString(text));
        show_message(QString::fromStdString(text));
    }

    // A one-shot 1 ms timer, connected here; main arms it only after the splash step has opened
    // the receiver.
    start_timer_.setSingleShot(true);
    start_timer_.setInterval(1);
    connect(&start_timer_, &QTimer::timeout, this, &TMainForm::start_tick);
    centre_panel_->installEventFilter(this);
    resize(1280, 800);
}

// If the file cannot be opened, only a warning is printed and the log list gets no sink. The sink
// keeps a raw pointer to the file owned by log_file_.
void TMainForm::open_log_file(const std::string& folder) {
    std::string error;
    log_file_ = LogFile::open(log_file_path(folder), &error);
    if (!log_file_) {
        qWarning("%s", error.c_str());
        return;
    }
    session_->state().log_list.set_sink(
        [file = log_file_.get()](const std::string& line) { file->append(line); });
}

void TMainForm::install_workers() {
    // The sender feeds the TV page through the window's socket, paced on
    // wall time whatever clock the analysis runs on.
    std::string error;
    // A feed that fails to open is logged, and tv_feed_ is then passed to each sender as it is.
    tv_feed_ = open_tv_feed(&error, options_.tv_port);
    if (!tv_feed_) add_log_line("TV feed: " + error);
    // The controller calls these factories to create a run's workers, and each gets that run's
    // context.
    controller_->workers().udp_sender = [this](RunContext& ctx) -> std::unique_ptr<WorkerThread> {
        return std::make_unique<TBrodcastThread>(ctx.session.state(), sender_clock_, tv_feed_);
    };
    // The chart feeder draws into this window's charts.
    controller_->workers().graph_thread = [this](RunContext& ctx) -> std::unique_ptr<WorkerThread> {
        return std::make_unique<TGraphThread>(ctx.session.state(), ctx.caller, *charts_,
                                              TGraphThread::TablesPendingFn{},
                                              options_.graph_timing);
    };
}

std::string TMainForm::settings_path() const {
    return settings_file_path(user_folder_);
}

void TMainForm::build_menu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    config_item_ = bar->addAction(QStringLiteral("Configuration"));
    config_item_->setObjectName(QStringLiteral("ConfigItem"));
    // The menu item and the bottom button call the same handler, each passing itself.
    connect(config_item_, &QAction::triggered, this, [this] { ConfigSpeedBtnClick(config_item_); });
    QAction* settings_item = bar->addAction(QStringLiteral("Settings"));
    connect(settings_item, &QAction::triggered, this, &TMainForm::SetupSpeedBtnClick);
    layouts_menu_ = bar->addMenu(QStringLiteral("Layouts"));
    layouts_menu_->setObjectName(QStringLiteral("LayoutsMenu"));
    layouts_menu_->setEnabled(false);  // from the first PLAY on
    auto* group = new QActionGroup(this);
    for (const LayoutSpec& l : kLayouts) {
        QAction* a = layouts_menu_->addAction(QString::fromLatin1(l.caption));
        a->setObjectName(QLatin1String(l.name));
        a->setCheckable(true);
        group->addAction(a);
        // The index is the item's position in kLayouts, captured by value, and it goes through
        // hooks_.layout_click so a caller can replace the handler.
        const int index = static_cast<int>(layout_items_.size());
        connect(a, &QAction::triggered, this, [this, index] {
            if (hooks_.layout_click) hooks_.layout_click(index);
        });
        layout_items_.push_back(a);
    }
    // Report likewise goes through hooks_.print_report.
    report_item_ = bar->addAction(QStringLiteral("Report"));
    report_item_->setObjectName(QStringLiteral("PrintItem"));
    connect(report_item_, &QAction::triggered, this, [this] {
        if (hooks_.print_report) hooks_.print_report();
    });
    QAction* about_item = bar->addAction(QStringLiteral("About"));
    connect(about_item, &QAction::triggered, this, &TMainForm::AboutClick);
    QAction* exit_item = bar->addAction(QStringLiteral("Exit"));
    // Exit closes the window just as its close button does.
    connect(exit_item, &QAction::triggered, this, &QWidget::close);
}

void TMainForm::build_regions() {
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);
    splitter_ = new QSplitter(Qt::Horizontal, central);
    splitter_->setObjectName(QStringLiteral("Splitter1"));
    splitter_->addWidget(build_left_panel());
    splitter_->addWidget(build_centre_panel());
    // On resize the centre panel takes all extra width; the left panel keeps its size, starting at
    // 350, and neither can collapse.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({350, 1000});
    splitter_->setChildrenCollapsible(false);
    v->addWidget(splitter_, 1);
    // The bottom panel sits under the splitter at its fixed height.
    v->addWidget(build_bottom_panel());
    setCentralWidget(central);
}

QWidget* TMainForm::build_left_panel() {
    left_panel_ = new QWidget;
    left_panel_->setObjectName(QStringLiteral("LPanel"));
    left_panel_->setMinimumWidth(200);
    auto* v = new QVBoxLayout(left_panel_);
    v->setContentsMargins(0, 0, 0, 0);
    tree_panels_ = new CategoryPanelGroup(left_panel_);
    tree_panels_->setObjectName(QStringLiteral("CategoryPanelGroup1"));
    tree_panels_->add_panel(QStringLiteral("CategoryPanel1"),
                            QStringLiteral("Transport stream tables"));
    tree_panels_->add_panel(QStringLiteral("CategoryPanel2"), QStringLiteral("Services"));
    tree_panels_->add_panel(QStringLiteral("CategoryPanel3"), QStringLiteral("PIDs"));
    tree_view_ = new QTreeView;
    tree_view_->setObjectName(QStringLiteral("VSTree"));
    tree_view_->setHeaderHidden(true);
    tree_view_->setUniformRowHeights(true);
    setup_tree_model();
    new TreeWidthFitter(tree_view_);
    // The tree starts in the first panel; the expanded handler moves it to whichever panel opens.
    tree_panels_->body(0)->layout()->addWidget(tree_view_);
    // The one tree moves into whichever panel is open, shows that view and
    // brings its page to the front.
    connect(tree_panels_, &CategoryPanelGroup::expanded, this, [this](int i) {
        tree_panels_->body(i)->layout()->addWidget(tree_view_);
        tree_view_->show();  // a moved widget is shown only later otherwise
        TablesView& view = session_->tables_view();
        // Re-opening the panel whose view is already active changes nothing more.
        if (view.mode() == i) return;
        const RightPage page = view.SwitchView(i);
        sync_pcr_list();
        fill_view_grids();
        // right_pages_ is checked because the left panel is built before the centre pages. The
        // returned page maps to the tab order set in build_centre_panel: Service to 2, Bitrate to
        // 1, and anything else to RF at 0.
        if (right_pages_)
            right_pages_->setCurrentIndex(page == RightPage::Service   ? 2
                                          : page == RightPage::Bitrate ? 1
                                                                       : 0);
    });
    // The hex pane under the tree shows the current node's section bytes.
    auto* split = new QSplitter(Qt::Vertical, left_panel_);
    split->setObjectName(QStringLiteral("LSplitter"));
    split->addWidget(tree_panels_);
    section_hex_view_ = new SectionHexView(split);
    section_hex_view_->setObjectName(QStringLiteral("SectionHexView"));
    split->addWidget(section_hex_view_);
    // The tree gets three parts of the height and the hex pane one; the pane may be collapsed.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(true);
    v->addWidget(split);
    setup_section_hex_view();
    return left_panel_;
}

QWidget* TMainForm::build_centre_panel() {
    centre_panel_ = new QWidget;
    centre_panel_->setObjectName(QStringLiteral("CPanel"));
    auto* v = new QVBoxLayout(centre_panel_);
    v->setContentsMargins(0, 0, 0, 0);
    auto* split = new LowerPaneSplitter(centre_panel_);
    split->setObjectName(QStringLiteral("CSplitter"));
    centre_split_ = split;
    // Tab indices are relied on elsewhere in this window: 0 RF, 1 Bitrate, 2 Service, 3 PCR, 4
    // EIT, 5 TV, 6 RF T2.
    right_pages_ = new QTabWidget(split);
    right_pages_->setObjectName(QStringLiteral("PageControl1"));
    right_pages_->setDocumentMode(false);
    right_pages_->addTab(build_rf_page(false), QStringLiteral("RF"));
    right_pages_->addTab(build_bitrate_page(), QStringLiteral("Bitrate"));
    right_pages_->addTab(build_service_page(), QStringLiteral("Service"));
    pcr_charts_ = new PcrChartsWidget(session_->pcr_feed());
    pcr_charts_->setObjectName(QStringLiteral("PCRPage"));
    right_pages_->addTab(pcr_charts_, QStringLiteral("PCR"));
    right_pages_->addTab(build_eit_page(), QStringLiteral("EIT"));
    right_pages_->addTab(build_tv_page(), QStringLiteral("TV"));
    // Built after the RF page, since the T2 page is attached to rf_page_.
    right_pages_->addTab(build_rf_page(true), QStringLiteral("RF T2"));
    connect(right_pages_, &QTabWidget::currentChanged, this, [this](int index) {
        QWidget* page = right_pages_->widget(index);
        // shown_page_ remembers the previous tab, so the TV page is told when it is left as well
        // as when it is shown.
        if (shown_page_ == tv_page_ && page != tv_page_) tv_page_->leave_page();
        shown_page_ = page;
        if (page == tv_page_) tv_page_->Video_TabShow();
        // Opening the EIT tab also selects the first service.
        if (page != guide_page_) return;
        guide_page_->EPG_TabShow();
        guide_page_->select_first_service();
    });

    log_panels_ = new CategoryPanelGroup(split);
    log_panels_->setObjectName(QStringLiteral("CategoryPanelGroup2"));
    QWidget* etr_body =
        log_panels_->add_panel(QStringLiteral("CategoryPanel4"), QStringLiteral("ETSI TR 101 290"));
    etr_lists_ =
        new EtrListsWidget(session_->etr_model(), session_->state().etr_counters, etr_body);
    etr_lists_->setObjectName(QStringLiteral("EtrLists"));
    etr_body->layout()->addWidget(etr_lists_);
    QWidget* log_body =
        log_panels_->add_panel(QStringLiteral("CategoryPanel5"), QStringLiteral("Log Info"));
    log_view_ = new QPlainTextEdit(log_body);
    log_view_->setObjectName(QStringLiteral("Memo1"));
    log_view_->setReadOnly(true);
    // A feed that keeps losing lock adds lines for as long as it is watched.
    log_view_->setMaximumBlockCount(kMemoLines);
    log_view_->setFont(QFont(QStringLiteral("Monospace"), 9));
    log_body->layout()->addWidget(log_view_);
    // The lower log pane keeps its height when the window grows; the pages take the extra.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({520, 290});
    split->setChildrenCollapsible(false);
    v->addWidget(split);
    return centre_panel_;
}

QWidget* TMainForm::build_rf_page(bool t2_page) {
    if (t2_page) {
        rf_t2_page_ = new frontend::RfT2Page;
        // The callback reports whether tab 6, RF T2, is visible at that moment.
        rf_page_->set_t2_page(rf_t2_page_, [this] { return right_pages_->isTabVisible(6); });
        return rf_t2_page_;
    }
    rf_page_ = new frontend::RfPage;
    rf_views_ = rf_page_->views();
    rf_boxes_ = rf_page_->boxes();
    return rf_page_;
}

QWidget* TMainForm::build_bitrate_page() {
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("BitratePage"));
    pids_grid_ = make_grid(split, "PIDs_Grid", kPidColumns);
    bitrate_chart_ = new BitrateChartWidget(split);
    split->addWidget(pids_grid_);
    split->addWidget(bitrate_chart_);
    split->setSizes({450, 550});
    return split;
}

QWidget* TMainForm::build_service_page() {
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("ServicePage"));
    service_split_ = split;
    services_grid_ = make_grid(split, "Services_Grid", kServiceColumns);
    services_chart_ = new ServicesChartWidget(split);
    split->addWidget(services_grid_);
    split->addWidget(services_chart_);
    split->setSizes({500, 500});
    return split;
}

QWidget* TMainForm::build_eit_page() {
    // The EPG page asks for the service list through this callback, which copies names and numbers
    // under a shared lock, so the page never holds the store lock itself.
    guide_page_ = new EpgPage(session_->epg(), [this] {
        // The services of program_list in list order, read under its lock.
        std::vector<std::pair<std::string, uint16_t>> out;
        AnalysisState& s = session_->state();
        std::shared_lock lock(s.store_lock);
        for (const auto& p : s.program_list) out.emplace_back(p->service_name, p->program_number);
        return out;
    });
    guide_page_->set_error_sink([this](const QString& text) { show_message(text); });
    // Read at each call, so a work folder changed in Settings applies without rebuilding the page.
    guide_page_->set_work_folder([this] { return settings_.work_dir; });
    return guide_page_;
}

QWidget* TMainForm::build_tv_page() {
    TvPageEnvironment env;
    // The same tv_port on the loopback address that install_workers passes to open_tv_feed.
    env.feed_url = "udp://127.0.0.1:" + std::to_string(options_.tv_port);
    env.stream_rate_bps = [this] {
        const MeasuredValues& v = session_->state().values;
        // The larger of the current and the highest USB rate.
        return std::max(v.usb_rate.load(), v.usb_rate_max.load());
    };
    env.services = [this] {
        // Only once a PAT and an SDT have been received.
        std::vector<ServiceEntry> out;
        TablesContext& t = session_->tables();
        if (!t.pat.load() || !t.sdt.load()) return out;
        AnalysisState& s = session_->state();
        std::shared_lock lock(s.store_lock);
        for (const auto& p : s.program_list)
            out.push_back({p->program_number, p->service_type, p->ca_byte, p->service_name});
        return out;
    };
    env.ts_id = [this] {
        const auto pat = session_->tables().pat.load();
        return pat ? int(pat->transport_stream_id) : -1;
    };
    env.pid_carries_packets = [this](int pid) {
        AnalysisState& s = session_->state();
        std::shared_lock lock(s.store_lock);
        const pid_record* r = s.pid_list.find(uint16_t(pid));
        // True when packets have been seen and the last one came within 2000 ms: with the last at
        // tick 1000, the PID counts at 2500 but not at 3000.
        return r && r->packets > 0 && s.clock->tick_ms() - r->last_tick < kPidQuietMs;
    };
    env.memo = [this](const QString& line) { add_memo_line(line); };
    tv_page_ = new TvPage(std::move(env));
    return tv_page_;
}

QWidget* TMainForm::build_bottom_panel() {
    bottom_panel_ = new QWidget;
    bottom_panel_->setObjectName(QStringLiteral("BPanel"));
    auto* h = new QHBoxLayout(bottom_panel_);
    h->setContentsMargins(2, 0, 2, 0);
    source_box_ = new QGroupBox(bottom_panel_);
    source_box_->setObjectName(QStringLiteral("AdvGroupBox1"));
    auto* src = new QHBoxLayout(source_box_);
    src->setContentsMargins(8, 4, 8, 4);
    source_image_ = new QLabel(source_box_);
    source_image_->setObjectName(QStringLiteral("SourceImage"));
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    frequency_label_ = new QLabel(source_box_);
    frequency_label_->setObjectName(QStringLiteral("ActiveFLabel"));
    band_label_ = new QLabel(source_box_);
    band_label_->setObjectName(QStringLiteral("ActiveBLabel"));
    bitrate_label_ = new QLabel(source_box_);
    bitrate_label_->setObjectName(QStringLiteral("ActiveSLabel"));
    for (QLabel* l : {frequency_label_, band_label_, bitrate_label_}) labels->addWidget(l);
    src->addWidget(source_image_);
    src->addLayout(labels, 1);

    button_panel_ = new QWidget(bottom_panel_);
    button_panel_->setObjectName(QStringLiteral("BtnPanel"));
    auto* b = new QHBoxLayout(button_panel_);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(6);
    // Each button goes into the button panel's row in creation order, which is the order on
    // screen.
    auto button = [this](const char* name, const char* caption) {
        auto* p = new BarButton(QString::fromLatin1(caption), button_panel_);
        p->setObjectName(QLatin1String(name));
        p->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        button_panel_->layout()->addWidget(p);
        return p;
    };
    config_button_ = button("ConfigSpeedBtn", "Configuration");
    play_button_ = button("PlaySpeedBtn", "PLAY");
    stop_button_ = button("StopSpeedBtn", "STOP");
    record_button_ = button("RecordSpeedBtn", "RECORD");
    video_button_ = button("VideoSpeedBtn", "Video");
    forward_button_ = button("ForwardSpeedBtn", "IP Forward");
    setup_button_ = button("SetupSpeedBtn", "Settings");
    connect(config_button_, &QPushButton::clicked, this,
            [this] { ConfigSpeedBtnClick(config_button_); });
    connect(play_button_, &QPushButton::clicked, this, &TMainForm::PlaySpeedBtnClick);
    connect(stop_button_, &QPushButton::clicked, this, &TMainForm::StopSpeedBtnClick);
    connect(setup_button_, &QPushButton::clicked, this, &TMainForm::SetupSpeedBtnClick);
    // Video, IP Forward and RECORD all call open_streaming, each with its own mode.
    connect(video_button_, &QPushButton::clicked, this,
            [this] { open_streaming(StreamingMode::LocalStreaming); });
    connect(forward_button_, &QPushButton::clicked, this,
            [this] { open_streaming(StreamingMode::IpForwarding); });
    connect(record_button_, &QPushButton::clicked, this,
            [this] { open_streaming(StreamingMode::Recording); });

    auto* logo = new LogoWidget(bottom_panel_);
    // The logo takes what room is left down to its mark; the buttons come first.
    logo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    h->addWidget(source_box_);
    // Stretches on both sides keep the buttons centred between the source box and the logo.
    h->addStretch(1);
    h->addWidget(button_panel_);
    h->addStretch(1);
    h->addWidget(logo);
    bottom_panel_->setFixedHeight(72);
    return bottom_panel_;
}

// One style sheet on the window styles every child. Category headers are picked out by their
// categoryHeader property, PLAY and STOP by the object names given in build_bottom_panel, and the
// memo by Memo1, so renaming those objects drops their styling.
void TMainForm::apply_style() {
    setStyleSheet(QStringLiteral(
        "QToolButton[categoryHeader=\"true\"] { text-align: left; padding: 3px 6px; font-weight: "
        "bold;"
        "  color: #1b2a3a; border: 1px solid #b7c3d0; background: "
        "qlineargradient(x1:0,y1:0,x2:0,y2:1,"
        "  stop:0 #f4f7fa, stop:1 #dde5ee); }"
        "QGroupBox { font-weight: bold; color: #1b2a3a; border: 1px solid #b7c3d0; border-radius: "
        "3px;"
        "  margin-top: 8px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }"
        "QGroupBox:disabled { color: #8a96a3; }"
        "QPushButton { padding: 4px 10px; border: 1px solid #9aa8b8; border-radius: 3px;"
        "  background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #ffffff, stop:1 #e4eaf1); }"
        "QPushButton:hover:enabled { border-color: #1f5fbf; }"
        "QPushButton:disabled { color: #9aa3ad; background: #eef1f4; border-color: #cfd6de; }"
        "QPushButton#PlaySpeedBtn:enabled { color: white; font-weight: bold; border-color: #1e7a35;"
        "  background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3cb45a, stop:1 #259042); }"
        "QPushButton#StopSpeedBtn:enabled { color: white; font-weight: bold; border-color: #a32020;"
        "  background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #e05050, stop:1 #c03030); }"
        "QTableWidget { gridline-color: #d5dbe2; }"
        "QHeaderView::section { background: #e8ecf2; border: 0; border-right: 1px solid #c8d0da;"
        "  border-bottom: 1px solid #c8d0da; padding: 2px 4px; }"
        "QPlainTextEdit#Memo1 { background: #fcfcfd; }"));
}

}  // namespace zentrio
