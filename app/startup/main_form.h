#pragma once
// The main window: its widgets, named by role, and the commands that open
// other windows. The run cycle (PLAY, STOP, lock loss, close) is the
// acquisition controller's; the window forwards its commands to it and
// shows what it is told, rendering the session's facts.
#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "analysis/charts/graph_thread.h"
#include "app/acquisition/acquisition_controller.h"
#include "app/reports/report_facts.h"
#include "app/reports/report_renderer.h"
#include "app/settings/settings.h"
#include "app/startup/log_file.h"
#include "app/startup/qt_main_thread_caller.h"
#include "app/widgets/tree_images.h"
#include "output/streaming/streaming_manager.h"
#include "output/udp_sender/udp_sender_loop.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTreeView;

namespace zentrio {
class SectionHexView;
class TreeModel;

namespace frontend {
class RfPage;
class RfT2Page;
}  // namespace frontend

class BitrateChartWidget;
class CategoryPanelGroup;
class ChartsController;
class EtrListsWidget;
class PcrChartsWidget;
class ServicesChartWidget;
class EpgPage;
class LowerPaneSplitter;
class TStreamForm;
class TvPage;
class BlockSink;

inline constexpr const char* kApplicationTitle = "Zentrio - KIRO";

struct MainFormOptions {
    size_t store_size = kStoreSize;
    // Empty: from the user-path store, else the program's folder under
    // the config home.
    std::string user_folder;
    std::string config_home;  // empty: $XDG_CONFIG_HOME or ~/.config
    std::string exe_path;     // empty: this program
    int play_settle_ms = 500;
    // The run's clock; null: the steady clock.
    Clock* clock = nullptr;
    // Pace of the TR 101 290 lists (one list per period, shown after 20).
    int etr_period_ms = 500;
    GraphThreadTiming graph_timing;
    // The tree update's periodic check ("Report", PCR row, bitrate label).
    uint32_t report_check_ms = 5000;
    // The loopback port of the TV feed; tests running side by side each
    // take their own.
    uint16_t tv_port = kTvPort;
};

// What the window asks of the parts built elsewhere; a command whose hook
// is empty stays disabled.
struct WindowHooks {
    // Message boxes; tests record instead of showing.
    std::function<void(const QString& text, const QString& caption)> message;
    // The streaming manager in its three modes, when not the window's own;
    // close_streaming ends it.
    std::function<void(StreamingMode)> open_streaming;
    std::function<void()> close_streaming;
    // "Report" menu item and the seven "Layouts" items (index 0 to 6).
    std::function<void()> print_report;
    std::function<void(int layout_index)> layout_click;
};

class TMainForm : public QMainWindow, private RunView {
    Q_OBJECT
  public:
    explicit TMainForm(MainFormOptions options = {}, WindowHooks hooks = {},
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    // False when the analysis could not be given its store ("Out of memory!").
    bool constructed() const { return controller_ != nullptr; }
    AcquisitionController& controller() { return *controller_; }
    AnalysisSession& session() { return *session_; }
    MainThreadCaller& caller() { return caller_; }

    // A message to the user (the hook's, else a message box).
    void show_message(const QString& text,
                      const QString& caption = QString::fromLatin1(kApplicationTitle));
    // Log sinks: the file's list only, and the "Log Info" memo only.
    void add_log_line(const std::string& line);
    void add_memo_line(const QString& line);

    // Commands.
    void ConfigSpeedBtnClick(QObject* sender);
    void PlaySpeedBtnClick();
    void StopSpeedBtnClick();
    void SetupSpeedBtnClick();
    // "Video", "IP Forward" and "RECORD": the streaming manager, at most once.
    void open_streaming(StreamingMode mode);
    // The streaming manager window went away.
    void streaming_closed();
    void AboutClick();
    // "Report": the measurement report of the run in a print preview, from
    // which it is printed or saved as PDF.
    void PrintItemClick();
    // "Layouts": sizes the window for layout `index` (0 to 6) and arranges
    // the RF page for that size and the tuned standard.
    void LayoutClick(int index);
    // The RF views beside the boxes, or in the "RF T2" tab for DVB-T2 in
    // the small layouts; called by the layouts, PLAY and the run's checks.
    void arrange_rf_views();
    // What the report shows now: the window's texts, grids and charts.
    report::ReportFacts report_facts();
    // The report's own pictures (the indicator panel as the window shows it).
    report::RenderOptions report_options() const;
    // Saves the report as PDF; the hook decides the file (empty: cancelled).
    bool save_report(const QString& path, QString* error);
    // The receiver came (true) or went: PLAY and "Configuration" follow it.
    void set_receiver_commands_enabled(bool on);
    // The start tick (armed once the splash step is done).
    void arm_start_timer();

    const Settings& settings() const { return settings_; }
    Settings& settings() { return settings_; }
    const std::string& user_folder() const { return user_folder_; }
    std::string settings_path() const;
    // A run exists (running or paused on a lost lock).
    bool running() const { return controller_ && controller_->active(); }
    bool stream_window() const { return stream_window_; }
    // The open streaming manager (the window's own), or null.
    TStreamForm* stream_form() const;
    TvPage* tv_page() const { return tv_page_; }
    int layout_index() const { return layout_index_; }
    int previous_layout_index() const { return previous_layout_index_; }
    int current_dpi() const { return current_dpi_; }
    // The "RF" and "RF T2" tabs; the RF thread's refresh fills them.
    frontend::RfPage* rf_page() const { return rf_page_; }
    frontend::RfT2Page* rf_t2_page() const { return rf_t2_page_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The RF page's arrangement follows the window's size.
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    // RunView: what the run cycle shows.
    void show_message(const std::string& text) override;
    void memo_lines(const std::vector<std::string>& lines) override;
    void first_configuration_accepted() override;
    void analysis_reset(AnalysisSession::Reset why) override;
    void run_started(const SourceBox& source) override;
    void run_ending() override;
    void run_ended() override;
    void run_resumed() override;
    void tables_updated() override;
    void periodic_check() override;
    void open_feed() override;

    void build_menu();
    void build_regions();
    QWidget* build_left_panel();
    QWidget* build_centre_panel();
    QWidget* build_bottom_panel();
    QWidget* build_rf_page(bool t2_page);
    QWidget* build_bitrate_page();
    QWidget* build_service_page();
    QWidget* build_eit_page();
    QWidget* build_tv_page();
    // The run's sender, or null.
    UdpSenderLoop* current_sender() const;
    void apply_style();
    void install_workers();
    // The log file beside the settings (or in the state folder); every
    // line of the log list is appended to it as it comes.
    void open_log_file(const std::string& folder);

    void start_tick();
    // Whether the RF page has the DVB-T2 arrangement (DVB-T2 tuned, or no
    // configuration yet).
    bool t2_arrangement() const;
    // `PageControl1`'s height: h (96 DPI) + the " Indicators " box.
    void set_page_control_height(int h);
    // The centre panel's resize rules: pie share, PCR halves.
    void CPanelResize();
    // Compact boxes and the small arrangement for the window's size and DPI.
    void apply_size_arrangement(QSize window);
    void reset_grids();
    void set_rf_boxes_enabled(bool on);
    void show_source(const SourceBox& box);
    // The bitrate label from the PCR-derived rate, or the transfer rate
    // while the PCRs have given none.
    void show_measured_bitrate();
    void set_run_buttons(bool running);
    // PCR PIDs of the PMTs into the PCR list, named with their service.
    void sync_pcr_list();
    // The grid rows and bitrates the Services and PIDs views left.
    void fill_view_grids();
    // The tree control's pictures and drag permission.
    void setup_tree_model();
    // The hex pane follows the tree's current node; a click on a byte makes
    // the deepest node covering it current.
    void setup_section_hex_view();
    void close_streaming();
    bool FormCloseQuery();
    void FormDestroy();

    MainFormOptions options_;
    WindowHooks hooks_;
    QtMainThreadCaller caller_;
    std::unique_ptr<AnalysisSession> session_;
    std::unique_ptr<AcquisitionController> controller_;
    std::unique_ptr<ChartsController> charts_;
    std::unique_ptr<LogFile> log_file_;
    TreeModel* tree_model_ = nullptr;
    TreeImageList tree_images_;

    Settings settings_;
    std::string user_folder_;
    std::string config_home_;
    std::string exe_path_;

    // Regions.
    QSplitter* splitter_ = nullptr;
    QWidget* left_panel_ = nullptr;
    QWidget* centre_panel_ = nullptr;
    QWidget* bottom_panel_ = nullptr;
    QWidget* button_panel_ = nullptr;
    CategoryPanelGroup* tree_panels_ = nullptr;
    CategoryPanelGroup* log_panels_ = nullptr;
    QTreeView* tree_view_ = nullptr;
    SectionHexView* section_hex_view_ = nullptr;
    QTabWidget* right_pages_ = nullptr;
    LowerPaneSplitter* centre_split_ = nullptr;
    QSplitter* service_split_ = nullptr;
    QTabWidget* rf_views_ = nullptr;
    frontend::RfPage* rf_page_ = nullptr;
    frontend::RfT2Page* rf_t2_page_ = nullptr;
    QPlainTextEdit* log_view_ = nullptr;
    EtrListsWidget* etr_lists_ = nullptr;
    BitrateChartWidget* bitrate_chart_ = nullptr;
    ServicesChartWidget* services_chart_ = nullptr;
    PcrChartsWidget* pcr_charts_ = nullptr;
    QTableWidget* pids_grid_ = nullptr;
    QTableWidget* services_grid_ = nullptr;
    EpgPage* guide_page_ = nullptr;
    TvPage* tv_page_ = nullptr;
    QWidget* shown_page_ = nullptr;
    // The streaming manager's window while it is open.
    QPointer<QWidget> stream_form_;
    std::string last_record_file_;
    // When the current (or last) run started, for the report's time span.
    QDateTime run_start_;
    // The TV feed's socket, the window's for its whole life; null when it
    // could not be opened.
    std::shared_ptr<BlockSink> tv_feed_;
    SteadyClock sender_clock_;
    QElapsedTimer services_refresh_;
    // The "RF Source" box.
    QGroupBox* source_box_ = nullptr;
    QLabel* source_image_ = nullptr;
    QLabel* frequency_label_ = nullptr;
    QLabel* band_label_ = nullptr;
    QLabel* bitrate_label_ = nullptr;
    // Commands.
    QPushButton* config_button_ = nullptr;
    QPushButton* play_button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QPushButton* record_button_ = nullptr;
    QPushButton* video_button_ = nullptr;
    QPushButton* forward_button_ = nullptr;
    QPushButton* setup_button_ = nullptr;
    QAction* config_item_ = nullptr;
    QAction* report_item_ = nullptr;
    QMenu* layouts_menu_ = nullptr;
    std::vector<QAction*> layout_items_;
    // Indicators, DVB parameters, T2 FEF, T2 Status.
    std::vector<QGroupBox*> rf_boxes_;
    QTimer start_timer_;

    SourceBox source_;
    std::string shown_network_name_;
    int layout_index_ = -1;
    int previous_layout_index_ = -1;
    int layout_dpi_ = 96;
    // The RF views go to the "RF T2" tab (DVB-T2) while the window is narrow.
    bool small_arrangement_ = false;
    int current_dpi_ = 96;
    bool stream_window_ = false;
    bool closing_ = false;
    bool destroyed_ = false;
    bool dpi_tracked_ = false;
};

}  // namespace zentrio
