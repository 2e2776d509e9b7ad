// The main window: its regions, what it shows of a run, the commands that
// stay disabled without a handler, and the log file.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QtCharts/QLineSeries>
#include <thread>

#include "analysis/charts/bitrate_chart_widget.h"
#include "analysis/charts/chart_feeder.h"
#include "analysis/charts/graph_thread.h"
#include "analysis/charts/pcr_charts_widget.h"
#include "analysis/etr/etr_lists_widget.h"
#include "app/startup/log_file.h"
#include "app/startup/main_form.h"
#include "app/widgets/category_panel_group.h"
#include "app/widgets/data_grids.h"
#include "app/widgets/epg_page.h"
#include "core/clock.h"
#include "core/log_list.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "tests/app/window_parts.h"
#include "tests/support/pictures.h"

using namespace zentrio;
using zentrio::test::is_blank;
using zentrio::test::part;
using zentrio::test::picture_size;

namespace {

// A worker that keeps calling into the main thread, as the real ones do.
class CallingWorker final : public WorkerThread {
  public:
    // The thread starts as soon as the worker is built. The caller and the counter are held by
    // reference, so both must outlive the worker.
    CallingWorker(MainThreadCaller& c, std::atomic<int>& calls) : caller_(c), calls_(calls) {
        start();
    }
    ~CallingWorker() override {
        // Terminating first makes the loop in execute() end after its current call and sleep.
        // Waiting then keeps the thread from touching the caller or the counter once the
        // destructor returns.
        terminate();
        wait_for();
    }

  protected:
    // Loops until terminated, asking the main thread to run one increment per pass.
    void execute() override {
        while (!terminated()) {
            // The increment runs only when the call is carried out, so the counter counts calls
            // that were served, not calls that were made.
            if (caller_.call([this] { calls_.fetch_add(1); })) {
            }
            // The 2 ms pause limits how fast calls arrive. It also bounds how long a terminate
            // takes to be noticed.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

  private:
    MainThreadCaller& caller_;
    std::atomic<int>& calls_;
};

// Collects what the window reports through its hooks during one test, so the test can compare it
// afterwards.
struct Recorded {
    QStringList messages;
    // Counts how often the receiver's choose_configuration was asked, including the times it was
    // cancelled.
    int configuration_opened = 0;
};

// Looks up a push button of the form by its object name.
QPushButton* button(const TMainForm& f, const char* name) {
    return part<QPushButton>(f, name);
}

// The workers of a run that only call the main thread, as the real ones do.
void calling_workers(TMainForm& f, std::atomic<int>& calls, std::vector<std::string>& created) {
    // Builds one factory per role. Each factory appends its role name to `created` when the
    // controller asks for the worker, so the list shows both which workers were made and in what
    // order. `calls` and `created` are captured by reference, so they must outlive the form.
    auto calling = [&](const char* name) {
        return [&, name](RunContext& ctx) -> std::unique_ptr<WorkerThread> {
            created.push_back(name);
            return std::make_unique<CallingWorker>(ctx.caller, calls);
        };
    };
    // All five worker factories are replaced, so a run starts only workers that call the main
    // thread and touch no device.
    WorkerFactory& w = f.controller().workers();
    w.usb_thread = calling("usb");
    w.decode_thread = calling("decode");
    w.rf_thread = calling("rf");
    w.etr_thread = calling("etr");
    w.udp_sender = calling("udp");
}

}  // namespace

// Every test builds its own form. They all share dir_ as the user folder, so settings and log
// files left by one test can still be there for the next.
class MainFormTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The options common to all tests.
    MainFormOptions options() {
        MainFormOptions o;
        // The store is kept small: 64 transport packets of 188 bytes each.
        o.store_size = 188 * 64;
        // Keeps settings and the log inside the temporary folder.
        o.user_folder = dir_.path().toStdString();
        o.config_home = (dir_.path() + QStringLiteral("/config")).toStdString();
        // Zero makes PLAY go ahead without a settle delay.
        o.play_settle_ms = 0;
        return o;
    }

    // Only the message hook is set. Every other hook stays empty, which is the "no handler" case
    // the window is tested against. The hook captures `r` by reference, so the Recorded must
    // outlive the form.
    static WindowHooks recording(Recorded& r) {
        WindowHooks h;
        h.message = [&r](const QString& text, const QString&) { r.messages << text; };
        return h;
    }

    // Gives back a locked configuration. Its strings reappear word for word in the memo and in the
    // source labels.
    static std::optional<ConfigurationChoice> locked_choice() {
        ConfigurationChoice c;
        c.locked = true;
        c.name = "Channel 3";
        c.standard = "DVB-T2";
        c.frequency = "626.000 MHz";
        c.band = "8 MHz";
        return c;
    }

    // A receiver that is there, locked on a DVB-T2 channel.
    static void ready_receiver(TMainForm& f) {
        // With device_ready returning true, PLAY gets past the device check that stops the run
        // when no device is there.
        RunReceiver& r = f.controller().receiver();
        r.choose_configuration = [](bool) { return locked_choice(); };
        r.device_ready = [] { return true; };
        r.read_status = [] {
            frontend::FrontEndStatus st;
            st.standard = frontend::standard::kDvbT2;
            st.demod_lock = 1;
            // 626'000'000 Hz is the value that shows as "Frequency: 626.000 MHz".
            st.tuned_frequency = 626'000'000;
            st.bandwidth_hz = 8'000'000;
            return std::optional(st);
        };
    }

  private slots:
    // Builds a form with no hooks but the message recorder and checks its state before any run:
    // every named region exists, the pages, panels, buttons and menus carry their fixed titles,
    // and the start-up enabled states and status values hold.
    void builds_every_region_and_page() {
        Recorded r;
        TMainForm f(options(), recording(r));
        QVERIFY(f.constructed());
        QCOMPARE(f.windowTitle(), QStringLiteral("Zentrio - KIRO"));
        for (const char* name : {"LPanel",
                                 "CPanel",
                                 "BPanel",
                                 "Splitter1",
                                 "BtnPanel",
                                 "VSTree",
                                 "PageControl1",
                                 "PageControl2",
                                 "CategoryPanelGroup1",
                                 "CategoryPanelGroup2",
                                 "Memo1",
                                 "AdvGroupBox1",
                                 "ActiveFLabel",
                                 "ActiveBLabel",
                                 "ActiveSLabel",
                                 "LogoImage",
                                 "BitstreamChart",
                                 "ServiceChart",
                                 "PIDs_Grid",
                                 "Services_Grid",
                                 "EPG_Tab",
                                 "PCRListBox",
                                 "PCR_Chart_T",
                                 "PCR_Chart_BL",
                                 "PCR_Chart_BR",
                                 "Level1ColListBox",
                                 "MicsColListBox"})
            QVERIFY2(f.findChild<QWidget*>(QLatin1String(name)) != nullptr, name);

        // The tab titles are compared in order.
        auto* pages = part<QTabWidget>(f, "PageControl1");
        QStringList titles;
        for (int i = 0; i < pages->count(); ++i) titles << pages->tabText(i);
        QCOMPARE(titles, (QStringList{"RF", "Bitrate", "Service", "PCR", "EIT", "TV", "RF T2"}));
        // "RF T2", at index 6, starts hidden.
        QVERIFY(!pages->isTabVisible(6));

        auto* tree_panels = part<CategoryPanelGroup>(f, "CategoryPanelGroup1");
        auto* log_panels = part<CategoryPanelGroup>(f, "CategoryPanelGroup2");
        QStringList left;
        for (int i = 0; i < tree_panels->count(); ++i) left << tree_panels->caption(i);
        QCOMPARE(left, (QStringList{"Transport stream tables", "Services", "PIDs"}));
        // The first tree panel is the open one at start.
        QCOMPARE(tree_panels->open_index(), 0);
        QCOMPARE(log_panels->caption(0), QStringLiteral("ETSI TR 101 290"));
        QCOMPARE(log_panels->caption(1), QStringLiteral("Log Info"));
        // The accordion keeps one panel open; the tree follows the open one.
        log_panels->expand(1);
        QCOMPARE(log_panels->open_index(), 1);
        // Opening panel 2 moves the tree into that panel's body.
        tree_panels->expand(2);
        QCOMPARE(part<QTreeView>(f, "VSTree")->parentWidget(), tree_panels->body(2));

        QStringList rf_boxes;
        // The RF page's contents, which scroll on a small screen.
        for (auto* b :
             part<QWidget>(f, "RFContent")->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
            rf_boxes << b->title();
        // The titles include their leading and trailing spaces and must match exactly.
        for (const char* t :
             {" Indicators ", " DVB parameters ", " T2 Status ", " T2 FEF ", " PLP Info "})
            QVERIFY2(rf_boxes.contains(QLatin1String(t)), t);

        // The trailing space stays in place when the title is later extended with a source.
        QCOMPARE(part<QGroupBox>(f, "AdvGroupBox1")->title(), QStringLiteral("RF Source "));
        QStringList buttons;
        for (const char* name : {"ConfigSpeedBtn", "PlaySpeedBtn", "StopSpeedBtn", "RecordSpeedBtn",
                                 "VideoSpeedBtn", "ForwardSpeedBtn", "SetupSpeedBtn"})
            buttons << button(f, name)->text();
        QCOMPARE(buttons, (QStringList{"Configuration", "PLAY", "STOP", "RECORD", "Video",
                                       "IP Forward", "Settings"}));
        // Before a run, only PLAY is enabled among these four buttons.
        QVERIFY(button(f, "PlaySpeedBtn")->isEnabled());
        for (const char* name :
             {"StopSpeedBtn", "RecordSpeedBtn", "VideoSpeedBtn", "ForwardSpeedBtn"})
            QVERIFY2(!button(f, name)->isEnabled(), name);

        QStringList menu;
        for (QAction* a : f.menuBar()->actions()) menu << a->text();
        QCOMPARE(menu,
                 (QStringList{"Configuration", "Settings", "Layouts", "Report", "About", "Exit"}));
        // The report item stays disabled until a run's periodic check offers it.
        QVERIFY(!part<QAction>(f, "PrintItem")->isEnabled());
        auto* layouts = part<QMenu>(f, "LayoutsMenu");
        QVERIFY(!layouts->isEnabled());
        // Seven layout entries, the last one being the largest size.
        QCOMPARE(layouts->actions().size(), 7);
        QCOMPARE(layouts->actions()[6]->text(), QStringLiteral("1920 x 1080"));
        QVERIFY(!part<QGroupBox>(f, "IndicatorsBox")->isEnabled());
        QCOMPARE(part<EtrListsWidget>(f, "EtrLists")->image(0, 0), kEtrImageInactive);
        // -1 means no layout has been chosen yet.
        QCOMPARE(f.layout_index(), -1);
        // -1 means the USB and front end statuses have not been read yet.
        QCOMPARE(f.controller().choices().usb_status, -1);
        QCOMPARE(f.controller().choices().frontend_status, -1);
    }

    // Cancelling the first configuration prompt is not an error: nothing runs and nothing is
    // reported.
    void start_tick_without_configuration_stays_idle() {
        Recorded r;
        TMainForm f(options(), recording(r));
        f.controller().receiver().choose_configuration = [&r](bool) {
            ++r.configuration_opened;
            // An empty optional stands for a cancelled prompt.
            return std::optional<ConfigurationChoice>{};
        };
        // The start step runs from a timer, so QTRY keeps processing events until the prompt has
        // been asked.
        f.arm_start_timer();
        QTRY_COMPARE(r.configuration_opened, 1);
        // The start step checks layout 6 and records it as the previous layout, even though no
        // configuration followed.
        QVERIFY(part<QMenu>(f, "LayoutsMenu")->actions()[6]->isChecked());
        QCOMPARE(f.previous_layout_index(), 6);
        QVERIFY(!f.running());
        QVERIFY(button(f, "PlaySpeedBtn")->isEnabled());
        QVERIFY(r.messages.isEmpty());
    }

    // The configuration is accepted, but no device_ready hook is set, so PLAY reports the missing
    // device and starts no workers.
    void play_without_device_says_so_and_starts_nothing() {
        Recorded r;
        TMainForm f(options(), recording(r));
        f.controller().receiver().choose_configuration = [](bool) { return locked_choice(); };
        f.PlaySpeedBtnClick();
        QCOMPARE(r.messages, QStringList{"Missing KIRO USB device!"});
        QVERIFY(!f.running());
        QCOMPARE(f.controller().worker_count(), size_t{0});
        QVERIFY(!button(f, "StopSpeedBtn")->isEnabled());
        // The accepted configuration was logged to the memo and the list.
        const QString memo = part<QPlainTextEdit>(f, "Memo1")->toPlainText();
        QVERIFY(memo.contains(QStringLiteral(" Starting configuration: Channel 3")));
        QVERIFY(memo.contains(
            QStringLiteral("Standard: DVB-T2, Frequency: 626.000 MHz, Bandwidth: 8 MHz")));
        // The first-configuration flag is cleared once a configuration is accepted, even though
        // the run never started.
        QVERIFY(!f.controller().choices().first_configuration);
        // The indicators box is enabled once a configuration is accepted.
        QVERIFY(part<QGroupBox>(f, "IndicatorsBox")->isEnabled());
    }

    // ConfigSpeedBtnClick takes its sender. From the menu item it only configures; from the button
    // it also plays, which here reaches the device check.
    void configuration_button_plays_but_menu_item_does_not() {
        Recorded r;
        TMainForm f(options(), recording(r));
        f.controller().receiver().choose_configuration = [](bool) { return locked_choice(); };
        f.ConfigSpeedBtnClick(part<QAction>(f, "ConfigItem"));
        QVERIFY(r.messages.isEmpty());
        f.ConfigSpeedBtnClick(button(f, "ConfigSpeedBtn"));
        QCOMPARE(r.messages, QStringList{"Missing KIRO USB device!"});
    }

    // The run uses the calling workers and the ready receiver. It checks the controls and labels
    // during the run, then checks that STOP restores them.
    void play_shows_the_run_and_stop_takes_it_back() {
        Recorded r;
        std::atomic<int> calls{0};
        std::vector<std::string> created;
        TMainForm f(options(), recording(r));
        ready_receiver(f);
        calling_workers(f, calls, created);
        // The window is shown so the run's views and charts work on a visible window.
        f.show();
        f.PlaySpeedBtnClick();
        QVERIFY(f.running());
        // The controller creates the workers in this order: usb, decode, rf, etr, udp.
        QCOMPARE(created, (std::vector<std::string>{"usb", "decode", "rf", "etr", "udp"}));
        // The chart feeder is the window's own, drawing into its charts.
        QVERIFY(dynamic_cast<TGraphThread*>(f.controller().worker(WorkerRole::Charts)));
        QVERIFY(!button(f, "PlaySpeedBtn")->isEnabled());
        QVERIFY(!button(f, "ConfigSpeedBtn")->isEnabled());
        QVERIFY(button(f, "StopSpeedBtn")->isEnabled());
        // The streaming manager's commands and the layouts work during a run.
        for (const char* name : {"RecordSpeedBtn", "VideoSpeedBtn", "ForwardSpeedBtn"})
            QVERIFY2(button(f, name)->isEnabled(), name);
        QVERIFY(part<QMenu>(f, "LayoutsMenu")->isEnabled());
        // Starting a run switches the first indicator from the inactive image to the OK image.
        QCOMPARE(part<EtrListsWidget>(f, "EtrLists")->image(0, 0), kEtrImageOk);
        // The source box: delivery system, frequency, bandwidth, bitrate.
        QCOMPARE(part<QGroupBox>(f, "AdvGroupBox1")->title(),
                 QStringLiteral("RF Source (DVB-T2 Base) "));
        QCOMPARE(part<QLabel>(f, "ActiveFLabel")->text(), QStringLiteral("Frequency: 626.000 MHz"));
        QCOMPARE(part<QLabel>(f, "ActiveBLabel")->text(), QStringLiteral("Bandwidth: 8 MHz"));
        // No rate measured yet: a neutral text, not a rate of 0.
        QCOMPARE(part<QLabel>(f, "ActiveSLabel")->text(), QStringLiteral("Bitrate: measuring"));
        QTRY_VERIFY(calls.load() > 10);  // the workers' calls are served
        // The multiplex's network name renames the box once the NIT is shown;
        // the rate measured by then shows with the first tables.
        f.session().tables_view().dissect().network_name = " CT, MUX 21";
        // 24'130'000 bit/s divided by 1'000'000 shows as "24.13 MBit/s".
        f.session().state().values.usb_rate = 24'130'000;
        f.controller().tree_update(0x10);
        QCOMPARE(part<QLabel>(f, "ActiveSLabel")->text(), QStringLiteral("Bitrate: 24.13 MBit/s"));
        f.session().state().values.pcr_ts_rate = 24'000'000;  // left to the periodic check
        f.controller().tree_update(0x10);
        // The label still shows the USB rate. The PCR rate set just before has not replaced it.
        QCOMPARE(part<QLabel>(f, "ActiveSLabel")->text(), QStringLiteral("Bitrate: 24.13 MBit/s"));
        QCOMPARE(part<QGroupBox>(f, "AdvGroupBox1")->title(),
                 QStringLiteral("RF Source: CT, MUX 21 "));
        // Once the network name is shown, the frequency label takes the standard as a prefix.
        QCOMPARE(part<QLabel>(f, "ActiveFLabel")->text(),
                 QStringLiteral("DVB-T2 Base, Frequency: 626.000 MHz"));

        f.StopSpeedBtnClick();
        QVERIFY(!f.running());
        // STOP removes every worker, including the chart feeder.
        QCOMPARE(f.controller().worker_count(), size_t{0});
        QVERIFY(button(f, "PlaySpeedBtn")->isEnabled() && !button(f, "StopSpeedBtn")->isEnabled());
        QCOMPARE(part<QGroupBox>(f, "AdvGroupBox1")->title(), QStringLiteral("RF Source "));
        // The frequency label is emptied, not set back to a default text.
        QCOMPARE(part<QLabel>(f, "ActiveFLabel")->text(), QString());
        // The end line carries a timestamp in the form dd/mm/yyyy hh:mm:ss.
        QVERIFY(part<QPlainTextEdit>(f, "Memo1")
                    ->toPlainText()
                    .contains(QRegularExpression(QStringLiteral(
                        "\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d End of analysis\\."))));
        f.close();  // the close query stops what is left
    }

    // With the streaming, report and layout hooks set, the commands that depend on them become
    // usable during a run. Each of them calls its hook.
    void with_handlers_the_commands_come_alive() {
        Recorded r;
        WindowHooks h = recording(r);
        std::vector<StreamingMode> opened;
        int closed = 0, reports = 0;
        std::vector<int> layouts;
        h.open_streaming = [&](StreamingMode m) { opened.push_back(m); };
        h.close_streaming = [&] { ++closed; };
        h.print_report = [&] { ++reports; };
        h.layout_click = [&](int i) { layouts.push_back(i); };
        MainFormOptions o = options();
        o.report_check_ms = 0;  // every tree update is a periodic step
        TMainForm f(o, h);
        ready_receiver(f);
        f.PlaySpeedBtnClick();
        for (const char* name : {"RecordSpeedBtn", "VideoSpeedBtn", "ForwardSpeedBtn"})
            QVERIFY2(button(f, name)->isEnabled(), name);
        QVERIFY(part<QMenu>(f, "LayoutsMenu")->isEnabled());
        // A real mouse click goes through the button's signal connection rather than calling the
        // slot directly.
        QTest::mouseClick(button(f, "ForwardSpeedBtn"), Qt::LeftButton);
        QCOMPARE(opened, std::vector<StreamingMode>{StreamingMode::IpForwarding});
        QVERIFY(f.stream_window());
        // While the manager is open, the other streaming buttons stay disabled.
        QVERIFY(!button(f, "VideoSpeedBtn")->isEnabled());
        f.open_streaming(StreamingMode::Recording);  // at most one manager
        QCOMPARE(opened.size(), size_t{1});
        // Triggering entry 2 passes index 2 to the layout hook.
        part<QMenu>(f, "LayoutsMenu")->actions()[2]->trigger();
        QCOMPARE(layouts, std::vector<int>{2});
        // The periodic check offers the report.
        QVERIFY(!part<QAction>(f, "PrintItem")->isEnabled());
        // With report_check_ms at 0, this update runs the periodic check, which enables the report
        // item.
        f.controller().tree_update(0);
        QVERIFY(part<QAction>(f, "PrintItem")->isEnabled());
        part<QAction>(f, "PrintItem")->trigger();
        QCOMPARE(reports, 1);

        // The manager is closed through close_streaming exactly once, and the window drops its
        // pointer to it.
        f.StopSpeedBtnClick();  // Stop closes the manager
        QCOMPARE(closed, 1);
        QVERIFY(!f.stream_window());
    }

    // Resetting the indicator lists clears the ETR counters and also raises the decoder's atomic
    // EIT reset flag.
    void reset_of_the_indicator_lists_resets_the_eit_assembly_too() {
        Recorded r;
        TMainForm f(options(), recording(r));
        ready_receiver(f);
        f.PlaySpeedBtnClick();
        AnalysisState& s = f.session().state();
        s.etr_counters.increment(Etr::PtsError);
        part<EtrListsWidget>(f, "EtrLists")->trigger_reset();
        QCOMPARE(s.etr_counters.get(Etr::PtsError), 0);
        QVERIFY(f.session().tables().dec.eit_reset_requested.load());
        f.StopSpeedBtnClick();
    }

    // Losing the lock pauses the run and clears every view that holds data from the run.
    void lock_loss_empties_every_view() {
        Recorded r;
        // The form reads time only from this manual clock, so time moves only when the test
        // advances it.
        ManualClock clock;
        MainFormOptions o = options();
        o.clock = &clock;
        TMainForm f(o, recording(r));
        ready_receiver(f);
        f.PlaySpeedBtnClick();
        AnalysisSession& session = f.session();
        // What a run had found: a PCR PID, a service, a grid row, a guide.
        session.tables().pcr_pid_list.add(0x78);
        // This tree update fills the PCR list from the PID list. 0x78 is shown in hex and in
        // decimal as 120.
        f.controller().tree_update(0x20);
        auto* pcr_list = part<QListWidget>(f, "PCRListBox");
        QCOMPARE(pcr_list->count(), 1);
        QCOMPARE(pcr_list->item(0)->text(), QStringLiteral("0x78 (120)"));
        auto* guide = part<EpgPage>(f, "EPG_Tab");
        // The guide and the services grid are filled directly, so the test can check that they are
        // cleared.
        guide->Service_Box->addItem(QStringLiteral("One (0x1, 1)"));
        guide->ExportBitBtn->setEnabled(true);
        auto* services = part<QTableWidget>(f, "Services_Grid");
        AddServicesRows(services, {{"", "One", "0x0001 (1)", "TV", "P", "No", ""}});
        QVERIFY(GridHasData(services));

        clock.advance_ms(250);
        // Lock loss leaves the run in the Paused state, not stopped. The test still calls STOP at
        // the end.
        f.controller().lock_changed(false);
        QCOMPARE(f.controller().state(), RunState::Paused);
        QCOMPARE(pcr_list->count(), 0);
        // The pause button is disabled while the run is paused by lock loss.
        QVERIFY(!part<QPushButton>(f, "PauseBtn")->isEnabled());
        QCOMPARE(guide->Service_Box->count(), 0);
        QVERIFY(!guide->ExportBitBtn->isEnabled());
        QVERIFY(!GridHasData(services));
        QVERIFY(!GridHasData(part<QTableWidget>(f, "PIDs_Grid")));
        QCOMPARE(part<PcrChartsWidget>(f, "PCRPage")->series_l()->count(), 0);
        // The tree keeps its view but starts over.
        auto* tree = part<QTreeView>(f, "VSTree");
        // The tree's first row keeps its place but has no child rows.
        QCOMPARE(tree->model()->rowCount(tree->model()->index(0, 0)), 0);
        f.StopSpeedBtnClick();
    }

    // Log lines go to the file as they are added, with CRLF endings and UTF-8 text. Each start
    // rotates the earlier files.
    void log_lines_reach_the_file_as_they_come() {
        Recorded r;
        const QString path = dir_.path() + QStringLiteral("/Zentrio.log");
        // Earlier tests' forms wrote to the same folder, so the current log and up to five kept
        // ones are removed to start the rotation from nothing.
        QFile::remove(path);
        for (const char* kept : {".1", ".2", ".3", ".4", ".5"})
            QFile::remove(path + QLatin1String(kept));
        // A missing file reads as "(none)", so a failed comparison shows why.
        auto read = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
        };
        {
            auto f = std::make_unique<TMainForm>(options(), recording(r));
            f->add_log_line("256;PAT;600");
            // The file stores "ä" as its two UTF-8 bytes.
            f->add_log_line("Kanal ä");
            // Memo lines do not go to the log file; only add_log_line writes there.
            f->add_memo_line(QStringLiteral("memo only"));
            // Already in the file while the program runs: a crash loses nothing.
            QCOMPARE(read(), QByteArray("256;PAT;600\r\nKanal \xc3\xa4\r\n"));
            f->show();
            f->close();
        }
        // Closing and destroying the window leaves the file exactly as it was written.
        QCOMPARE(read(), QByteArray("256;PAT;600\r\nKanal \xc3\xa4\r\n"));
        // The next start begins a new file and keeps the last one beside it.
        {
            // Building a form moves the previous log to ".1" and starts an empty one.
            auto f = std::make_unique<TMainForm>(options(), recording(r));
            f->add_log_line("second run");
        }
        QCOMPARE(read(), QByteArray("second run\r\n"));
        QFile previous(path + QStringLiteral(".1"));
        QVERIFY(previous.open(QIODevice::ReadOnly));
        QCOMPARE(previous.readAll(), QByteArray("256;PAT;600\r\nKanal \xc3\xa4\r\n"));
        previous.close();
        // A third start keeps both earlier sessions: the latest as ".1".
        {
            auto f = std::make_unique<TMainForm>(options(), recording(r));
            f->add_log_line("third run");
        }
        QCOMPARE(read(), QByteArray("third run\r\n"));
        QVERIFY(previous.open(QIODevice::ReadOnly));
        QCOMPARE(previous.readAll(), QByteArray("second run\r\n"));
        // The oldest session has moved from ".1" to ".2".
        QFile older(path + QStringLiteral(".2"));
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("256;PAT;600\r\nKanal \xc3\xa4\r\n"));
    }

    // The ring holds two lines. Its sink is the log file, which receives every line, including the
    // one the ring drops.
    void log_file_keeps_the_lines_the_ring_dropped() {
        // The ring bounds memory; the file, written as lines come, has them all.
        LogList log(2);
        const QString path = dir_.path() + QStringLiteral("/dropped.log");
        auto file = LogFile::open(path.toStdString());
        QVERIFY(file);
        // This line is added before the sink exists, yet it reaches the file, so setting the sink
        // passes on the lines already held.
        log.add("256;CC;1;2;1;0");
        log.set_sink([&file](const std::string& line) { file->append(line); });
        for (const char* line : {"256;CC;3;4;1;188", "Prev_Buf_End=1316"}) log.add(line);
        // Three lines in a ring of two drop one line.
        QCOMPARE(log.dropped(), uint64_t{1});
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(),
                 QByteArray("256;CC;1;2;1;0\r\n256;CC;3;4;1;188\r\nPrev_Buf_End=1316\r\n"));
    }

    // A settings file that cannot be read is reported once, defaults are used, and the file is
    // left untouched.
    void an_unusable_settings_file_is_said_once_and_kept() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Settings.ini"));
        // The user's keys in UTF-16, broken by an odd last byte.
        QByteArray bytes("\xFF\xFE", 2);
        for (char c : std::string("[Configuration]\r\nLast=/home/u/list.ini\r\nChannel=2\r\n"))
            bytes.append(c).append('\0');
        // The extra byte makes the total length odd.
        bytes.append('X');
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        Recorded r;
        MainFormOptions o = options();
        o.user_folder = dir.path().toStdString();
        {
            TMainForm w(o, recording(r));
            QCOMPARE(r.messages.size(), 1);
            QVERIFY(r.messages[0].startsWith(QStringLiteral("Settings.ini cannot be used (")));
            // 1234 is the local port the form uses when the file cannot be read.
            QCOMPARE(w.settings().local_port, int64_t{1234});
            w.close();
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is not rewritten, even after the window closes.
        QCOMPARE(f.readAll(), bytes);
    }

    void out_of_memory_is_reported() {
        Recorded r;
        MainFormOptions o = options();
        // 2^62 bytes cannot be allocated, so construction fails and the form reports that.
        o.store_size = size_t{1} << 62;
        TMainForm f(o, recording(r));
        // constructed() is false, and the only message is the memory report.
        QVERIFY(!f.constructed());
        QCOMPARE(r.messages, QStringList{"Out of memory!"});
    }

    void screenshot_of_the_main_window() {
        Recorded r;
        TMainForm f(options(), recording(r));
        // 1600 x 900 is the size every picture must have.
        f.resize(1600, 900);
        f.show();
        f.add_memo_line(QStringLiteral("13/12/2026 08:05:09 Starting configuration: Channel 3"));
        // Waiting until the window is exposed keeps grab() from capturing an unpainted window.
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Each picture has the window's size and shows something.
        auto shot = [&f](const char* name) {
            const QPixmap picture = f.grab();
            QVERIFY2(picture_size(picture) == QSize(1600, 900), name);
            QVERIFY2(!is_blank(picture), name);
            // Pictures are saved into the build folder.
            QVERIFY(picture.save(QStringLiteral(ZENTRIO_BINARY_DIR "/") + QLatin1String(name)));
        };
        shot("zentrio-main-window.png");

        // The chart pages with a little data, for a look at the charts.
        AnalysisState& s = f.session().state();
        auto* bitrate = part<BitrateChartWidget>(f, "BitstreamChart");
        // Sixty samples vary with i % 7 and i % 5. The USB rate stays between 24.13 and 24.37
        // Mbit/s and the null rate between 2.10 and 2.22 Mbit/s.
        for (int i = 0; i < 60; ++i) {
            s.values.usb_rate = 24'130'000 + (i % 7) * 40'000;
            s.values.null_rate = 2'100'000 + (i % 5) * 30'000;
            bitrate->refresh(bitrate_values(s.values), {});
        }
        auto* pages = part<QTabWidget>(f, "PageControl1");
        // Index 1 is the "Bitrate" tab.
        pages->setCurrentIndex(1);
        shot("zentrio-bitrate-page.png");
        auto* pcr = part<PcrChartsWidget>(f, "PCRPage");
        pcr->pcr_list()->addItem(QStringLiteral("0x1FF (511) - service 0x1 (1)"));
        // Selecting the row makes PID 511 the charted one, as the next check confirms.
        pcr->select_row(0);
        QCOMPARE(s.pcr_chart.pcr_chart_pid.load(), 511);
        // The first value, (i * 37) % 300 - 150, stays within -150 to 149. For example, i = 1
        // gives -113. The second is a time in milliseconds divided by the milliseconds in one day.
        for (int i = 0; i < 200; ++i)
            s.pcr_queue.push({static_cast<int32_t>((i * 37) % 300 - 150),
                              (1000.0 + i * 40 + (i % 3)) / 86'400'000.0});
        // The limits match the range of the values queued above.
        s.pcr_chart.pcr_acc_min = -150;
        s.pcr_chart.pcr_acc_max = 149;
        for (int i = 0; i < 9; ++i) pcr->refresh();
        // Index 3 is the "PCR" tab.
        pages->setCurrentIndex(3);
        shot("zentrio-pcr-page.png");
    }
};

// QTEST_MAIN creates the application and runs each private slot as one test.
QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
