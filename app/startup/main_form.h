#pragma once
// The main window: owns the analysis state and every view, runs the
// commands, starts and stops acquisitions, and writes the log at the end.
#include <QMainWindow>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "analysis/charts/graph_thread.h"
#include "analysis/charts/pcr_feed.h"
#include "analysis/etr/etr_monitor.h"
#include "analysis/tables/tables_context.h"
#include "app/settings/settings.h"
#include "app/startup/qt_main_thread_caller.h"
#include "app/startup/run_hooks.h"
#include "app/widgets/tree_images.h"
#include "present/epg/epg_store.h"
#include "present/text/dvb_text_state.h"
#include "present/tree/tables_view.h"

class QAction;
class QActionGroup;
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

inline constexpr const char* kApplicationTitle = "Zentrio - KIRO";

struct MainFormOptions {
    size_t store_size = kStoreSize;
    // Empty: from the user-path store, else the executable's folder.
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
};

class TMainForm : public QMainWindow {
    Q_OBJECT
  public:
    explicit TMainForm(MainFormOptions options = {}, MainFormHooks hooks = {},
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    // False when the analysis state could not be allocated ("Out of memory!").
    bool constructed() const { return state_ != nullptr; }
    AnalysisState& state() { return *state_; }
    MainThreadCaller& caller() { return caller_; }
    MainFormHooks& hooks() { return hooks_; }
    // The PCR charts' view of the reader's samples.
    PcrFeed& pcr_feed() { return *pcr_feed_; }
    // The table decoder's records and the DVB text state it decodes names with.
    TablesContext& tables() { return *tables_; }
    DvbTextState& dvb_text_state() { return dvb_text_; }

    // A message to the user (the hook's, else a message box).
    void show_message(const QString& text,
                      const QString& caption = QString::fromLatin1(kApplicationTitle));
    // Log sinks: the file's list only, and the "Log Info" memo only.
    void add_log_line(const std::string& line);
    void add_memo_line(const QString& line);

    // Commands.
    void ConfigSpeedBtnClick(QObject* sender);
    void PlaySpeedBtnClick(QObject* sender);
    void StopSpeedBtnClick();
    void SetupSpeedBtnClick();
    // "Video", "IP Forward" and "RECORD": the streaming manager, at most once.
    void open_streaming(StreamingMode mode);
    // The streaming manager window went away.
    void streaming_closed();
    void AboutClick();
    // The front end's lock state, reported by the RF status display: a lock
    // loss of more than 199 ms pauses the run, 200 ms of lock resumes it.
    void frontend_lock_changed(bool locked);
    // The TR 101 290 monitor's refresh of list (n mod 4), while enabled.
    void refresh_etr_list(int n);
    // The decoding thread's call after a table packet of the open view.
    void tree_update(uint16_t pid);
    // The start tick (armed once the splash step is done).
    void arm_start_timer();
    void Timer1Timer();

    // Hot-plug and the receiver's first contact set these.
    int usb_status = -1;
    int frontend_status = -1;
    bool first_configuration = true;
    bool configuration_active = false;
    int last_configuration_index = -1;
    int layout_index = -1;
    int previous_layout_index = -1;
    int layout_dpi = 96;
    int current_dpi = 96;
    bool stream_window = false;
    // What PLAY hands the reader: the "Priority" position (0 Normal to 3
    // TimeCritical) and USB packets per transfer (0: the receiver's own).
    int play_priority_index = 3;
    int packets_per_transfer = 0;
    // The four TR 101 290 lists; the monitor thread refreshes them.
    EtrListModel etr_model;
    std::atomic<bool>& etr_display_enabled = etr_model.etr_display_enabled;

    const Settings& settings() const { return settings_; }
    Settings& settings() { return settings_; }
    const std::string& user_folder() const { return user_folder_; }
    std::string settings_path() const;
    bool running() const { return run_active_; }

    // Regions and controls, named as in the window's design.
    QSplitter* Splitter1 = nullptr;
    QWidget* LPanel = nullptr;
    QWidget* CPanel = nullptr;
    QWidget* BPanel = nullptr;
    QWidget* BtnPanel = nullptr;
    CategoryPanelGroup* CategoryPanelGroup1 = nullptr;
    CategoryPanelGroup* CategoryPanelGroup2 = nullptr;
    QTreeView* VSTree = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    EtrListsWidget* EtrLists = nullptr;
    BitrateChartWidget* BitstreamChart = nullptr;
    ServicesChartWidget* ServiceChart = nullptr;
    PcrChartsWidget* PcrCharts = nullptr;
    QTableWidget* PIDs_Grid = nullptr;
    QTableWidget* Services_Grid = nullptr;
    EpgPage* EPG_Tab = nullptr;
    QGroupBox* AdvGroupBox1 = nullptr;
    QLabel* SourceImage = nullptr;
    QLabel* ActiveFLabel = nullptr;
    QLabel* ActiveBLabel = nullptr;
    QLabel* ActiveSLabel = nullptr;
    QPushButton* ConfigSpeedBtn = nullptr;
    QPushButton* PlaySpeedBtn = nullptr;
    QPushButton* StopSpeedBtn = nullptr;
    QPushButton* RecordSpeedBtn = nullptr;
    QPushButton* VideoSpeedBtn = nullptr;
    QPushButton* ForwardSpeedBtn = nullptr;
    QPushButton* SetupSpeedBtn = nullptr;
    QAction* ConfigItem = nullptr;
    QAction* SettingsItem = nullptr;
    QAction* PrintItem = nullptr;
    QMenu* LayoutsMenu = nullptr;
    QAction* AboutItem = nullptr;
    QAction* ExitItem = nullptr;
    std::vector<QAction*> LayoutItems;
    QTimer Timer1;
    std::vector<QGroupBox*> rf_boxes;  // Indicators, DVB parameters, T2 FEF, T2 Status
    // The "RF" and "RF T2" tabs; the RF thread's refresh fills them.
    frontend::RfPage* RfTab = nullptr;
    frontend::RfT2Page* RfT2Tab = nullptr;

    // The workers of the current run (null when none).
    WorkerThread* usb_thread() const { return usb_thread_.get(); }
    WorkerThread* decode_thread() const { return decode_thread_.get(); }
    WorkerThread* rf_thread() const { return rf_thread_.get(); }
    WorkerThread* graph_thread() const { return graph_thread_.get(); }
    WorkerThread* etr_thread() const { return etr_thread_.get(); }
    WorkerThread* udp_sender() const { return udp_sender_.get(); }

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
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
    void apply_style();

    // Work of later parts, present as no-ops so the run order stays whole.
    void reset_tree(bool force_tables);
    void reset_grids();
    void arrange_rf_page();
    void set_rf_boxes_enabled(bool on);
    void set_source_idle();

    void set_run_buttons(bool running);
    // Every five seconds of a run: "Report", the first PCR row, the label.
    void periodic_check();
    // PCR PIDs of the PMTs into the PCR list box.
    void sync_pcr_list();
    // The grid rows and bitrates the Services and PIDs views left.
    void fill_view_grids();
    // The tree control's pictures and drag permission.
    void setup_tree_model();
    std::unique_ptr<WorkerThread> create_decode_thread();
    std::unique_ptr<WorkerThread> create_etr_thread();
    std::unique_ptr<WorkerThread> create_worker(const WorkerHook& hook);
    std::unique_ptr<WorkerThread> create_graph_thread();
    void retire(std::unique_ptr<WorkerThread> t);
    void reap_retired();
    void raise_priorities();
    void restore_priorities();
    bool FormCloseQuery();
    void FormDestroy();
    void log_both(const std::vector<std::string>& lines);

    MainFormOptions options_;
    MainFormHooks hooks_;
    QtMainThreadCaller caller_;
    std::unique_ptr<AnalysisState> state_;
    std::unique_ptr<TablesContext> tables_;
    DvbTextState dvb_text_;
    std::unique_ptr<AnalysisPcrFeed> analysis_pcr_feed_;
    PcrFeed* pcr_feed_ = nullptr;
    uint32_t check_tick_ = 0;
    std::unique_ptr<ChartsController> charts_;
    // The left panel's tree and the programme guide the Tables view fills.
    EpgStore epg_store_;
    std::unique_ptr<TablesView> tables_view_;
    TreeModel* tree_model_ = nullptr;
    TreeImageList tree_images_;

    Settings settings_;
    std::string user_folder_;
    std::string config_home_;
    std::string exe_path_;

    std::unique_ptr<WorkerThread> usb_thread_;
    std::unique_ptr<WorkerThread> decode_thread_;
    std::unique_ptr<WorkerThread> rf_thread_;
    std::unique_ptr<WorkerThread> graph_thread_;
    std::unique_ptr<WorkerThread> etr_thread_;
    std::unique_ptr<WorkerThread> udp_sender_;
    // Stopped without waiting (chart feeder, monitor); freed once finished.
    std::vector<std::unique_ptr<WorkerThread>> retired_;
    QTimer reaper_;

    bool run_active_ = false;
    bool closing_ = false;
    bool destroyed_ = false;
    bool priorities_raised_ = false;
    bool dpi_tracked_ = false;
    uint32_t lock_tick_ = 0;  // last time the lock state agreed with the run state
    int saved_nice_ = 0;
};

}  // namespace zentrio
