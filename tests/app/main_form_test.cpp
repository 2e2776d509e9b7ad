// The main window: its regions, the run commands and the log at the end.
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
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <thread>

#include "analysis/charts/bitrate_chart_widget.h"
#include "analysis/charts/chart_feeder.h"
#include "analysis/charts/graph_thread.h"
#include "analysis/charts/pcr_charts_widget.h"
#include "analysis/etr/etr_lists_widget.h"
#include "app/startup/log_file.h"
#include "app/startup/main_form.h"
#include "app/widgets/category_panel_group.h"
#include "app/widgets/epg_page.h"
#include "core/clock.h"
#include "core/log_list.h"
#include "tests/support/pictures.h"

using namespace zentrio;
using zentrio::test::is_blank;
using zentrio::test::picture_size;

namespace {

// A worker that keeps calling into the main thread, as the real ones do.
class CallingWorker final : public WorkerThread {
  public:
    CallingWorker(MainThreadCaller& c, std::atomic<int>& calls) : caller_(c), calls_(calls) {
        start();
    }
    ~CallingWorker() override {
        terminate();
        wait_for();
    }

  protected:
    void execute() override {
        while (!terminated()) {
            if (caller_.call([this] { calls_.fetch_add(1); })) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

  private:
    MainThreadCaller& caller_;
    std::atomic<int>& calls_;
};

struct Recorded {
    QStringList messages;
    int configuration_opened = 0;
};

}  // namespace

class MainFormTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    MainFormOptions options() {
        MainFormOptions o;
        o.store_size = 188 * 64;
        o.user_folder = dir_.path().toStdString();
        o.config_home = (dir_.path() + QStringLiteral("/config")).toStdString();
        o.play_settle_ms = 0;
        return o;
    }

    static MainFormHooks recording(Recorded& r) {
        MainFormHooks h;
        h.message = [&r](const QString& text, const QString&) { r.messages << text; };
        return h;
    }

    static std::optional<ConfigurationChoice> locked_choice() {
        return ConfigurationChoice{true, QStringLiteral("Channel 3"), QStringLiteral("DVB-T2"),
                                   QStringLiteral("626.000 MHz"), QStringLiteral("8 MHz")};
    }

  private slots:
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
                                 "LogoImage",
                                 "BitstreamChart",
                                 "ServiceChart",
                                 "PIDs_Grid",
                                 "Services_Grid",
                                 "PCRListBox",
                                 "PCR_Chart_T",
                                 "PCR_Chart_BL",
                                 "PCR_Chart_BR",
                                 "Level1ColListBox",
                                 "MicsColListBox"})
            QVERIFY2(f.findChild<QWidget*>(QLatin1String(name)) != nullptr, name);

        QStringList pages;
        for (int i = 0; i < f.PageControl1->count(); ++i) pages << f.PageControl1->tabText(i);
        QCOMPARE(pages, (QStringList{"RF", "Bitrate", "Service", "PCR", "EIT", "TV", "RF T2"}));
        QVERIFY(!f.PageControl1->isTabVisible(6));

        QStringList left;
        for (int i = 0; i < f.CategoryPanelGroup1->count(); ++i)
            left << f.CategoryPanelGroup1->caption(i);
        QCOMPARE(left, (QStringList{"Transport stream tables", "Services", "PIDs"}));
        QCOMPARE(f.CategoryPanelGroup1->open_index(), 0);
        QCOMPARE(f.CategoryPanelGroup2->caption(0), QStringLiteral("ETSI TR 101 290"));
        QCOMPARE(f.CategoryPanelGroup2->caption(1), QStringLiteral("Log Info"));
        // The accordion keeps one panel open; the tree follows the open one.
        f.CategoryPanelGroup2->expand(1);
        QCOMPARE(f.CategoryPanelGroup2->open_index(), 1);
        f.CategoryPanelGroup1->expand(2);
        QCOMPARE(f.VSTree->parentWidget(), f.CategoryPanelGroup1->body(2));

        QStringList rf_boxes;
        for (auto* b : f.findChildren<QGroupBox*>())
            if (b->parentWidget() && b->parentWidget()->objectName() == QLatin1String("RFPage"))
                rf_boxes << b->title();
        for (const char* t :
             {" Indicators ", " DVB parameters ", " T2 Status ", " T2 FEF ", " PLP Info "})
            QVERIFY2(rf_boxes.contains(QLatin1String(t)), t);

        QCOMPARE(f.AdvGroupBox1->title(), QStringLiteral("RF Source "));
        QStringList buttons;
        for (QPushButton* b : {f.ConfigSpeedBtn, f.PlaySpeedBtn, f.StopSpeedBtn, f.RecordSpeedBtn,
                               f.VideoSpeedBtn, f.ForwardSpeedBtn, f.SetupSpeedBtn})
            buttons << b->text();
        QCOMPARE(buttons, (QStringList{"Configuration", "PLAY", "STOP", "RECORD", "Video",
                                       "IP Forward", "Settings"}));
        QVERIFY(f.PlaySpeedBtn->isEnabled());
        for (QPushButton* b :
             {f.StopSpeedBtn, f.RecordSpeedBtn, f.VideoSpeedBtn, f.ForwardSpeedBtn})
            QVERIFY(!b->isEnabled());

        QStringList menu;
        for (QAction* a : f.menuBar()->actions()) menu << a->text();
        QCOMPARE(menu,
                 (QStringList{"Configuration", "Settings", "Layouts", "Report", "About", "Exit"}));
        QVERIFY(!f.PrintItem->isEnabled());
        QVERIFY(!f.LayoutsMenu->isEnabled());
        QCOMPARE(f.LayoutItems.size(), size_t{7});
        QCOMPARE(f.LayoutItems[6]->text(), QStringLiteral("1920 x 1080"));
        QVERIFY(!f.rf_boxes[0]->isEnabled());
        QCOMPARE(f.EtrLists->image(0, 0), kEtrImageInactive);
        QCOMPARE(f.layout_index, -1);
        QCOMPARE(f.usb_status, -1);
        QCOMPARE(f.frontend_status, -1);
    }

    void start_tick_without_configuration_stays_idle() {
        Recorded r;
        MainFormHooks h = recording(r);
        h.open_configuration = [&r](bool first) {
            ++r.configuration_opened;
            Q_UNUSED(first);
            return std::optional<ConfigurationChoice>{};
        };
        TMainForm f(options(), h);
        f.arm_start_timer();
        QTRY_COMPARE(r.configuration_opened, 1);
        QVERIFY(f.LayoutItems[6]->isChecked());
        QCOMPARE(f.previous_layout_index, 6);
        QVERIFY(!f.running());
        QVERIFY(f.PlaySpeedBtn->isEnabled());
        QVERIFY(r.messages.isEmpty());
    }

    void play_without_device_says_so_and_starts_nothing() {
        Recorded r;
        MainFormHooks h = recording(r);
        h.open_configuration = [](bool) { return locked_choice(); };
        TMainForm f(options(), h);
        f.PlaySpeedBtnClick(f.PlaySpeedBtn);
        QCOMPARE(r.messages, QStringList{"Missing KIRO USB device!"});
        QVERIFY(!f.running());
        QVERIFY(f.graph_thread() == nullptr);
        QVERIFY(!f.StopSpeedBtn->isEnabled());
        // The accepted configuration was logged to the memo and the list.
        QVERIFY(
            f.Memo1->toPlainText().contains(QStringLiteral(" Starting configuration: Channel 3")));
        QVERIFY(f.Memo1->toPlainText().contains(
            QStringLiteral("Standard: DVB-T2, Frequency: 626.000 MHz, Bandwidth: 8 MHz")));
        QVERIFY(!f.first_configuration);
        QVERIFY(f.rf_boxes[0]->isEnabled());
    }

    void configuration_button_plays_but_menu_item_does_not() {
        Recorded r;
        MainFormHooks h = recording(r);
        h.open_configuration = [](bool) { return locked_choice(); };
        TMainForm f(options(), h);
        f.ConfigSpeedBtnClick(f.ConfigItem);
        QVERIFY(r.messages.isEmpty());
        f.ConfigSpeedBtnClick(f.ConfigSpeedBtn);
        QCOMPARE(r.messages, QStringList{"Missing KIRO USB device!"});
    }

    void play_creates_workers_and_stop_ends_them() {
        Recorded r;
        MainFormHooks h = recording(r);
        std::atomic<int> calls{0};
        h.open_configuration = [](bool) { return locked_choice(); };
        h.device_ready = [] { return true; };
        std::vector<std::string> created;
        auto calling = [&](const char* name) {
            return [&, name](RunContext& ctx) -> std::unique_ptr<WorkerThread> {
                created.push_back(name);
                return std::make_unique<CallingWorker>(ctx.caller, calls);
            };
        };
        h.workers.usb_thread = calling("usb");
        h.workers.decode_thread = calling("decode");
        h.workers.rf_thread = calling("rf");
        h.workers.etr_thread = calling("etr");
        h.workers.udp_sender = calling("udp");
        TMainForm f(options(), h);
        f.show();
        f.PlaySpeedBtnClick(f.PlaySpeedBtn);
        QVERIFY(f.running());
        QCOMPARE(created, (std::vector<std::string>{"usb", "decode", "rf", "etr", "udp"}));
        QVERIFY(dynamic_cast<TGraphThread*>(f.graph_thread()) != nullptr);
        QVERIFY(f.state().values.acquisition_running.load());
        QVERIFY(!f.PlaySpeedBtn->isEnabled());
        QVERIFY(!f.ConfigSpeedBtn->isEnabled());
        QVERIFY(f.StopSpeedBtn->isEnabled() && f.RecordSpeedBtn->isEnabled() &&
                f.VideoSpeedBtn->isEnabled());
        QVERIFY(f.LayoutsMenu->isEnabled());
        QCOMPARE(f.EtrLists->image(0, 0), kEtrImageOk);
        QCOMPARE(f.BitstreamChart->chart()->title(), QString());
        QTRY_VERIFY(calls.load() > 10);  // the workers' calls are served

        f.StopSpeedBtnClick();
        QVERIFY(!f.running());
        QVERIFY(f.usb_thread() == nullptr && f.decode_thread() == nullptr &&
                f.rf_thread() == nullptr);
        QVERIFY(f.udp_sender() == nullptr && f.graph_thread() == nullptr);
        QVERIFY(f.PlaySpeedBtn->isEnabled() && !f.StopSpeedBtn->isEnabled());
        QCOMPARE(f.AdvGroupBox1->title(), QStringLiteral("RF Source "));
        const auto log = f.state().log_list.snapshot();
        QVERIFY(log.size() >= 3);
        QCOMPARE(QString::fromStdString(log[log.size() - 3]), QString());
        QVERIFY(QString::fromStdString(log[log.size() - 2])
                    .endsWith(QStringLiteral(" End of analysis.")));
        QVERIFY(
            QRegularExpression(
                QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d End of analysis\\.$"))
                .match(QString::fromStdString(log[log.size() - 2]))
                .hasMatch());
        QCOMPARE(QString::fromStdString(log.back()), QString());

        // A second PLAY starts every worker anew.
        created.clear();
        f.PlaySpeedBtnClick(f.PlaySpeedBtn);
        QCOMPARE(created.size(), size_t{5});
        f.close();  // the close query stops the run's workers
        QVERIFY(f.usb_thread() == nullptr || f.usb_thread()->finished());
    }

    void lock_loss_pauses_and_lock_resumes_the_run() {
        Recorded r;
        MainFormHooks h = recording(r);
        h.open_configuration = [](bool) { return locked_choice(); };
        h.device_ready = [] { return true; };
        ManualClock clock;
        MainFormOptions o = options();
        o.clock = &clock;
        TMainForm f(o, h);
        f.PlaySpeedBtnClick(f.PlaySpeedBtn);
        QVERIFY(f.running());
        auto& running = f.state().values.acquisition_running;
        f.state().etr_counters.increment(Etr::CrcError);
        f.state().pid_list.insert(0x100);
        f.EPG_Tab->Service_Box->addItem(QStringLiteral("One (0x1, 1)"));
        f.EPG_Tab->ExportBitBtn->setEnabled(true);
        // 150 ms without lock: nothing happens.
        clock.advance_ms(150);
        f.frontend_lock_changed(false);
        QVERIFY(running.load());
        f.frontend_lock_changed(true);  // lock back: the loss timer restarts
        clock.advance_ms(150);
        f.frontend_lock_changed(false);
        QVERIFY(running.load());
        clock.advance_ms(100);  // 250 ms since the last locked report
        f.frontend_lock_changed(false);
        QVERIFY(!running.load());
        QCOMPARE(f.state().etr_counters.get(Etr::CrcError), 0);
        QVERIFY(f.state().pid_list.empty());
        QCOMPARE(f.EtrLists->image(1, 0), kEtrImageOk);
        // The guide's service list goes with the analysis state.
        QCOMPARE(f.EPG_Tab->Service_Box->count(), 0);
        QVERIFY(!f.EPG_Tab->ExportBitBtn->isEnabled());
        // Lock must hold 200 ms before the run goes on.
        clock.advance_ms(50);
        f.frontend_lock_changed(false);
        clock.advance_ms(150);
        f.frontend_lock_changed(true);
        QVERIFY(!running.load());
        clock.advance_ms(50);
        f.etr_display_enabled = true;
        f.frontend_lock_changed(true);
        QVERIFY(running.load());
        QVERIFY(!f.etr_display_enabled.load());
        f.StopSpeedBtnClick();
    }

    void etr_lists_refresh_only_when_enabled() {
        Recorded r;
        TMainForm f(options(), recording(r));
        f.EtrLists->reset_etr_lists(true);
        f.state().etr_counters.increment(Etr::TransportError);
        f.refresh_etr_list(1);
        QCOMPARE(f.EtrLists->count_text(1, 0), QStringLiteral("0"));
        f.etr_display_enabled = true;
        f.refresh_etr_list(1);
        QCOMPARE(f.EtrLists->count_text(1, 0), QStringLiteral("1"));
    }

    void streaming_commands_open_one_manager_and_reset_asks_for_the_eit_reset() {
        Recorded r;
        MainFormHooks h = recording(r);
        h.open_configuration = [](bool) { return locked_choice(); };
        h.device_ready = [] { return true; };
        std::vector<StreamingMode> opened;
        int closed = 0;
        int eit_resets = 0;
        h.open_streaming = [&](StreamingMode m) { opened.push_back(m); };
        h.close_streaming = [&] { ++closed; };
        h.reset_eit_assembly = [&] { ++eit_resets; };
        TMainForm f(options(), h);
        f.PlaySpeedBtnClick(f.PlaySpeedBtn);
        QTest::mouseClick(f.ForwardSpeedBtn, Qt::LeftButton);
        QCOMPARE(opened, std::vector<StreamingMode>{StreamingMode::IpForwarding});
        QVERIFY(f.stream_window);
        QVERIFY(!f.VideoSpeedBtn->isEnabled() && !f.RecordSpeedBtn->isEnabled());
        f.open_streaming(StreamingMode::Recording);  // at most one manager
        QCOMPARE(opened.size(), size_t{1});

        f.state().etr_counters.increment(Etr::PtsError);
        f.EtrLists->trigger_reset();
        QCOMPARE(eit_resets, 1);
        QCOMPARE(f.state().etr_counters.get(Etr::PtsError), 0);

        f.StopSpeedBtnClick();  // Stop closes the manager
        QCOMPARE(closed, 1);
        QVERIFY(!f.stream_window);
    }

    void log_file_is_written_at_destruction() {
        Recorded r;
        const QString path = dir_.path() + QStringLiteral("/Zentrio.log");
        QFile::remove(path);
        {
            auto f = std::make_unique<TMainForm>(options(), recording(r));
            f->add_log_line("256;PAT;600");
            f->add_log_line("Kanal ä");
            f->add_memo_line(QStringLiteral("memo only"));
            f->show();
            f->close();
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("256;PAT;600\r\nKanal \xc3\xa4\r\n"));
    }

    void log_file_names_the_lines_the_ring_dropped() {
        LogList log(2);
        for (const char* line : {"256;CC;1;2;1;0", "256;CC;3;4;1;188", "Prev_Buf_End=1316"})
            log.add(line);
        const QString path = dir_.path() + QStringLiteral("/dropped.log");
        QVERIFY(write_log_file(path.toStdString(), log));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 QByteArray("Log_Dropped=1\r\n256;CC;3;4;1;188\r\nPrev_Buf_End=1316\r\n"));
    }

    void out_of_memory_is_reported() {
        Recorded r;
        MainFormOptions o = options();
        o.store_size = size_t{1} << 62;
        TMainForm f(o, recording(r));
        QVERIFY(!f.constructed());
        QCOMPARE(r.messages, QStringList{"Out of memory!"});
    }

    void screenshot_of_the_main_window() {
        Recorded r;
        TMainForm f(options(), recording(r));
        f.resize(1600, 900);
        f.show();
        f.add_memo_line(QStringLiteral("13/12/2026 08:05:09 Starting configuration: Channel 3"));
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Each picture has the window's size and shows something.
        auto shot = [&f](const char* name) {
            const QPixmap picture = f.grab();
            QVERIFY2(picture_size(picture) == QSize(1600, 900), name);
            QVERIFY2(!is_blank(picture), name);
            QVERIFY(picture.save(QStringLiteral(ZENTRIO_BINARY_DIR "/") + QLatin1String(name)));
        };
        shot("zentrio-main-window.png");

        // The chart pages with a little data, for a look at the charts.
        for (int i = 0; i < 60; ++i) {
            f.state().values.usb_rate = 24'130'000 + (i % 7) * 40'000;
            f.state().values.null_rate = 2'100'000 + (i % 5) * 30'000;
            f.BitstreamChart->refresh(bitrate_values(f.state().values), {});
        }
        f.PageControl1->setCurrentIndex(1);
        shot("zentrio-bitrate-page.png");
        f.PcrCharts->pcr_list()->addItem(QStringLiteral("0x1FF (511) - service 0x1 (1)"));
        f.PcrCharts->select_row(0);
        QCOMPARE(f.state().pcr_chart.pcr_chart_pid.load(), 511);
        for (int i = 0; i < 200; ++i)
            f.state().pcr_queue.push({static_cast<int32_t>((i * 37) % 300 - 150),
                                      (1000.0 + i * 40 + (i % 3)) / 86'400'000.0});
        f.state().pcr_chart.pcr_acc_min = -150;
        f.state().pcr_chart.pcr_acc_max = 149;
        for (int i = 0; i < 9; ++i) f.PcrCharts->refresh();
        f.PageControl1->setCurrentIndex(3);
        shot("zentrio-pcr-page.png");
    }
};

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
