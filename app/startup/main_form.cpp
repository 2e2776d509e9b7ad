#include "app/startup/main_form.h"

#include "present/tree/tree_model.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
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
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <new>
#include <shared_mutex>

#include "analysis/charts/bitrate_chart_widget.h"
#include "analysis/charts/charts_controller.h"
#include "analysis/charts/pcr_charts_widget.h"
#include "analysis/charts/services_chart_widget.h"
#include "analysis/etr/etr_lists_widget.h"
#include "app/settings/known_folders.h"
#include "app/settings/user_folder.h"
#include "app/widgets/brand_art.h"
#include "app/widgets/category_panel_group.h"
#include "app/widgets/epg_page.h"
#include "frontend/rf/rf_page.h"
#include "present/text/dvb_text.h"

namespace zentrio {

namespace {

// Lines the "Log Info" memo keeps; older ones scroll away.
constexpr int kMemoLines = 5000;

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

// The seven window sizes of the "Layouts" menu.
constexpr const char* kLayouts[] = {"1280 x 768", "1280 x 960",  "1280 x 1024", "1360 x 768",
                                    "1600 x 900", "1600 x 1024", "1920 x 1080"};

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

std::string default_config_home() {
    const QByteArray env = qgetenv("XDG_CONFIG_HOME");
    if (!env.isEmpty()) return env.toStdString();
    return (QDir::homePath() + QStringLiteral("/.config")).toStdString();
}

}  // namespace

TMainForm::TMainForm(MainFormOptions options, MainFormHooks hooks, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));

    // The shared records of every analysis; without them nothing can run.
    try {
        static SteadyClock steady;
        Clock& clock = options_.clock ? *options_.clock : steady;
        state_ = std::make_unique<AnalysisState>(clock, options_.store_size);
    } catch (const std::bad_alloc&) {
        show_message(QStringLiteral("Out of memory!"));
        return;
    }
    tables_ = std::make_unique<TablesContext>(*state_);
    tables_view_ = std::make_unique<TablesView>(*tables_, epg_store_);
    // Service and provider names are decoded with the window's text state.
    tables_->decode_text = [this](const uint8_t* bytes, size_t length) {
        return DecodeDvbText(bytes, length, true, dvb_text_);
    };
    analysis_pcr_feed_ = std::make_unique<AnalysisPcrFeed>(state_->pcr_queue, state_->pcr_chart);
    pcr_feed_ = analysis_pcr_feed_.get();

    current_dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    layout_dpi = 96;

    config_home_ = options_.config_home.empty() ? default_config_home() : options_.config_home;
    exe_path_ = options_.exe_path.empty() ? QCoreApplication::applicationFilePath().toStdString()
                                          : options_.exe_path;
    user_folder_ = options_.user_folder;
    if (user_folder_.empty()) {
        const std::string exe_folder =
            QFileInfo(QString::fromStdString(exe_path_)).absolutePath().toStdString();
        user_folder_ = resolve_user_folder(config_home_, exe_folder);
    } else if (user_folder_.back() != '/') {
        user_folder_ += '/';
    }
    read_settings(settings_path(), {documents_folder(), videos_folder()}, settings_);
    // The saved layout is read but not restored at start.
    layout_index = -1;

    build_menu();
    build_regions();
    apply_style();
    charts_ = std::make_unique<ChartsController>(*state_, *BitstreamChart, *ServiceChart,
                                                 *Services_Grid, *PcrCharts, hooks_.stream_pids);
    if (!hooks_.stream_pids) {
        // The program's streams as its current PMT lists them.
        charts_->set_stream_pids([](const s_program_list& p) {
            std::vector<uint16_t> pids;
            if (p.streams)
                for (const es_entry& e : p.streams->streams) pids.push_back(e.elementary_pid);
            return pids;
        });
    }
    connect(PcrCharts, &PcrChartsWidget::pauseToggled, this, [this](bool paused) {
        if (auto* g = dynamic_cast<TGraphThread*>(graph_thread_.get()))
            paused ? g->suspend() : g->resume();
    });
    connect(EtrLists, &EtrListsWidget::resetRequested, this, [this] {
        if (hooks_.reset_eit_assembly) hooks_.reset_eit_assembly();
        EtrLists->reset_etr_lists(true);
    });

    reset_tree(true);
    set_rf_boxes_enabled(false);
    set_source_idle();
    set_run_buttons(false);
    PlaySpeedBtn->setEnabled(true);
    EtrLists->reset_etr_lists(false);
    PageControl1->setTabVisible(6, false);  // "RF T2"

    Timer1.setSingleShot(true);
    Timer1.setInterval(1);
    connect(&Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    reaper_.setInterval(100);
    connect(&reaper_, &QTimer::timeout, this, &TMainForm::reap_retired);

    PrintItem->setEnabled(false);
    LayoutsMenu->setEnabled(false);
    first_configuration = true;
    resize(1280, 800);
}

std::string TMainForm::settings_path() const {
    return settings_file_path(user_folder_);
}

void TMainForm::build_menu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    ConfigItem = bar->addAction(QStringLiteral("Configuration"));
    connect(ConfigItem, &QAction::triggered, this, [this] { ConfigSpeedBtnClick(ConfigItem); });
    SettingsItem = bar->addAction(QStringLiteral("Settings"));
    connect(SettingsItem, &QAction::triggered, this, &TMainForm::SetupSpeedBtnClick);
    LayoutsMenu = bar->addMenu(QStringLiteral("Layouts"));
    LayoutsMenu->setObjectName(QStringLiteral("LayoutsMenu"));
    auto* group = new QActionGroup(this);
    for (const char* l : kLayouts) {
        QAction* a = LayoutsMenu->addAction(QString::fromLatin1(l));
        a->setCheckable(true);
        group->addAction(a);
        const int index = static_cast<int>(LayoutItems.size());
        connect(a, &QAction::triggered, this, [this, index] {
            if (hooks_.layout_click) hooks_.layout_click(index);
        });
        LayoutItems.push_back(a);
    }
    PrintItem = bar->addAction(QStringLiteral("Report"));
    PrintItem->setObjectName(QStringLiteral("PrintItem"));
    connect(PrintItem, &QAction::triggered, this, [this] {
        if (hooks_.print_report) hooks_.print_report();
    });
    AboutItem = bar->addAction(QStringLiteral("About"));
    connect(AboutItem, &QAction::triggered, this, &TMainForm::AboutClick);
    ExitItem = bar->addAction(QStringLiteral("Exit"));
    connect(ExitItem, &QAction::triggered, this, &QWidget::close);
}

void TMainForm::build_regions() {
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);
    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(build_left_panel());
    Splitter1->addWidget(build_centre_panel());
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({350, 1000});
    Splitter1->setChildrenCollapsible(false);
    v->addWidget(Splitter1, 1);
    v->addWidget(build_bottom_panel());
    setCentralWidget(central);
}

QWidget* TMainForm::build_left_panel() {
    LPanel = new QWidget;
    LPanel->setObjectName(QStringLiteral("LPanel"));
    LPanel->setMinimumWidth(200);
    auto* v = new QVBoxLayout(LPanel);
    v->setContentsMargins(0, 0, 0, 0);
    CategoryPanelGroup1 = new CategoryPanelGroup(LPanel);
    CategoryPanelGroup1->setObjectName(QStringLiteral("CategoryPanelGroup1"));
    CategoryPanelGroup1->add_panel(QStringLiteral("CategoryPanel1"),
                                   QStringLiteral("Transport stream tables"));
    CategoryPanelGroup1->add_panel(QStringLiteral("CategoryPanel2"), QStringLiteral("Services"));
    CategoryPanelGroup1->add_panel(QStringLiteral("CategoryPanel3"), QStringLiteral("PIDs"));
    VSTree = new QTreeView;
    VSTree->setObjectName(QStringLiteral("VSTree"));
    VSTree->setHeaderHidden(true);
    VSTree->setUniformRowHeights(true);
    if (tables_view_) setup_tree_model();
    CategoryPanelGroup1->body(0)->layout()->addWidget(VSTree);
    // The one tree moves into whichever panel is open, shows that view and
    // brings its page to the front.
    connect(CategoryPanelGroup1, &CategoryPanelGroup::expanded, this, [this](int i) {
        CategoryPanelGroup1->body(i)->layout()->addWidget(VSTree);
        VSTree->show();  // a moved widget is shown only later otherwise
        if (!tables_view_ || tables_view_->mode() == i) return;
        const RightPage page = tables_view_->SwitchView(i);
        fill_view_grids();
        if (PageControl1)
            PageControl1->setCurrentIndex(page == RightPage::Service   ? 2
                                          : page == RightPage::Bitrate ? 1
                                                                       : 0);
    });
    v->addWidget(CategoryPanelGroup1);
    return LPanel;
}

QWidget* TMainForm::build_centre_panel() {
    CPanel = new QWidget;
    CPanel->setObjectName(QStringLiteral("CPanel"));
    auto* v = new QVBoxLayout(CPanel);
    v->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, CPanel);
    split->setObjectName(QStringLiteral("CSplitter"));
    PageControl1 = new QTabWidget(split);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(false);
    PageControl1->addTab(build_rf_page(false), QStringLiteral("RF"));
    PageControl1->addTab(build_bitrate_page(), QStringLiteral("Bitrate"));
    PageControl1->addTab(build_service_page(), QStringLiteral("Service"));
    PcrCharts = new PcrChartsWidget(*pcr_feed_);
    PcrCharts->setObjectName(QStringLiteral("PCRPage"));
    PageControl1->addTab(PcrCharts, QStringLiteral("PCR"));
    PageControl1->addTab(build_eit_page(), QStringLiteral("EIT"));
    PageControl1->addTab(build_tv_page(), QStringLiteral("TV"));
    PageControl1->addTab(build_rf_page(true), QStringLiteral("RF T2"));
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (PageControl1->widget(index) != EPG_Tab) return;
        EPG_Tab->EPG_TabShow();
        EPG_Tab->select_first_service();
    });

    CategoryPanelGroup2 = new CategoryPanelGroup(split);
    CategoryPanelGroup2->setObjectName(QStringLiteral("CategoryPanelGroup2"));
    QWidget* etr_body = CategoryPanelGroup2->add_panel(QStringLiteral("CategoryPanel4"),
                                                       QStringLiteral("ETSI TR 101 290"));
    EtrLists = new EtrListsWidget(etr_model, state_->etr_counters, etr_body);
    EtrLists->setObjectName(QStringLiteral("EtrLists"));
    etr_body->layout()->addWidget(EtrLists);
    QWidget* log_body = CategoryPanelGroup2->add_panel(QStringLiteral("CategoryPanel5"),
                                                       QStringLiteral("Log Info"));
    Memo1 = new QPlainTextEdit(log_body);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // A feed that keeps losing lock adds lines for as long as it is watched.
    Memo1->setMaximumBlockCount(kMemoLines);
    Memo1->setFont(QFont(QStringLiteral("Monospace"), 9));
    log_body->layout()->addWidget(Memo1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({520, 290});
    split->setChildrenCollapsible(false);
    v->addWidget(split);
    return CPanel;
}

QWidget* TMainForm::build_rf_page(bool t2_page) {
    if (t2_page) {
        RfT2Tab = new frontend::RfT2Page;
        RfTab->set_t2_page(RfT2Tab, [this] { return PageControl1->isTabVisible(6); });
        return RfT2Tab;
    }
    RfTab = new frontend::RfPage;
    PageControl2 = RfTab->views();
    rf_boxes = RfTab->boxes();
    return RfTab;
}

QWidget* TMainForm::build_bitrate_page() {
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("BitratePage"));
    PIDs_Grid = make_grid(split, "PIDs_Grid", kPidColumns);
    BitstreamChart = new BitrateChartWidget(split);
    split->addWidget(PIDs_Grid);
    split->addWidget(BitstreamChart);
    split->setSizes({450, 550});
    return split;
}

QWidget* TMainForm::build_service_page() {
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("ServicePage"));
    Services_Grid = make_grid(split, "Services_Grid", kServiceColumns);
    ServiceChart = new ServicesChartWidget(split);
    split->addWidget(Services_Grid);
    split->addWidget(ServiceChart);
    split->setSizes({500, 500});
    return split;
}

QWidget* TMainForm::build_eit_page() {
    EPG_Tab = new EpgPage(epg_store_, [this] {
        // The services of program_list in list order, read under its lock.
        std::vector<std::pair<std::string, uint16_t>> out;
        if (!state_) return out;
        std::shared_lock lock(state_->store_lock);
        for (const auto& p : state_->program_list)
            out.emplace_back(p->service_name, p->program_number);
        return out;
    });
    EPG_Tab->set_error_sink([this](const QString& text) { show_message(text); });
    return EPG_Tab;
}

QWidget* TMainForm::build_tv_page() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TVPage"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(5, 5, 5, 5);
    auto* video = new QWidget(page);
    video->setObjectName(QStringLiteral("VideoPanel"));
    video->setAutoFillBackground(true);
    QPalette pal = video->palette();
    pal.setColor(QPalette::Window, Qt::black);
    video->setPalette(pal);
    auto* bar = new QHBoxLayout;
    auto* programs = new QComboBox(page);
    programs->setObjectName(QStringLiteral("TVProgramBox"));
    programs->setMinimumWidth(220);
    programs->setEnabled(false);
    auto* mute = new QCheckBox(QStringLiteral("Mute"), page);
    mute->setChecked(true);
    mute->setEnabled(false);
    auto* full = new QCheckBox(QStringLiteral("Full screen"), page);
    full->setObjectName(QStringLiteral("FullScreenBox"));
    full->setEnabled(false);
    bar->addWidget(programs);
    bar->addStretch(1);
    bar->addWidget(mute);
    bar->addWidget(full);
    v->addWidget(video, 1);
    v->addLayout(bar);
    return page;
}

QWidget* TMainForm::build_bottom_panel() {
    BPanel = new QWidget;
    BPanel->setObjectName(QStringLiteral("BPanel"));
    auto* h = new QHBoxLayout(BPanel);
    h->setContentsMargins(2, 0, 2, 0);
    AdvGroupBox1 = new QGroupBox(BPanel);
    AdvGroupBox1->setObjectName(QStringLiteral("AdvGroupBox1"));
    AdvGroupBox1->setMinimumWidth(330);
    auto* src = new QHBoxLayout(AdvGroupBox1);
    src->setContentsMargins(8, 4, 8, 4);
    SourceImage = new QLabel(AdvGroupBox1);
    SourceImage->setObjectName(QStringLiteral("SourceImage"));
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    ActiveFLabel = new QLabel(AdvGroupBox1);
    ActiveFLabel->setObjectName(QStringLiteral("ActiveFLabel"));
    ActiveBLabel = new QLabel(AdvGroupBox1);
    ActiveBLabel->setObjectName(QStringLiteral("ActiveBLabel"));
    ActiveSLabel = new QLabel(AdvGroupBox1);
    ActiveSLabel->setObjectName(QStringLiteral("ActiveSLabel"));
    for (QLabel* l : {ActiveFLabel, ActiveBLabel, ActiveSLabel}) labels->addWidget(l);
    src->addWidget(SourceImage);
    src->addLayout(labels, 1);

    BtnPanel = new QWidget(BPanel);
    BtnPanel->setObjectName(QStringLiteral("BtnPanel"));
    auto* b = new QHBoxLayout(BtnPanel);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(6);
    auto button = [this](const char* name, const char* caption) {
        auto* p = new QPushButton(QString::fromLatin1(caption), BtnPanel);
        p->setObjectName(QLatin1String(name));
        p->setMinimumSize(92, 38);
        BtnPanel->layout()->addWidget(p);
        return p;
    };
    ConfigSpeedBtn = button("ConfigSpeedBtn", "Configuration");
    PlaySpeedBtn = button("PlaySpeedBtn", "PLAY");
    StopSpeedBtn = button("StopSpeedBtn", "STOP");
    RecordSpeedBtn = button("RecordSpeedBtn", "RECORD");
    VideoSpeedBtn = button("VideoSpeedBtn", "Video");
    ForwardSpeedBtn = button("ForwardSpeedBtn", "IP Forward");
    SetupSpeedBtn = button("SetupSpeedBtn", "Settings");
    connect(ConfigSpeedBtn, &QPushButton::clicked, this,
            [this] { ConfigSpeedBtnClick(ConfigSpeedBtn); });
    connect(PlaySpeedBtn, &QPushButton::clicked, this, [this] { PlaySpeedBtnClick(PlaySpeedBtn); });
    connect(StopSpeedBtn, &QPushButton::clicked, this, &TMainForm::StopSpeedBtnClick);
    connect(SetupSpeedBtn, &QPushButton::clicked, this, &TMainForm::SetupSpeedBtnClick);
    connect(VideoSpeedBtn, &QPushButton::clicked, this,
            [this] { open_streaming(StreamingMode::LocalStreaming); });
    connect(ForwardSpeedBtn, &QPushButton::clicked, this,
            [this] { open_streaming(StreamingMode::IpForwarding); });
    connect(RecordSpeedBtn, &QPushButton::clicked, this,
            [this] { open_streaming(StreamingMode::Recording); });

    auto* logo = new LogoWidget(BPanel);
    h->addWidget(AdvGroupBox1);
    h->addStretch(1);
    h->addWidget(BtnPanel);
    h->addStretch(1);
    h->addWidget(logo);
    BPanel->setFixedHeight(72);
    return BPanel;
}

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
