// The whole program on the emulated receiver: start-up step, a channel
// added and played in the configuration window, a live run with every
// worker, STOP, close, and the log file.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QXYSeries>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "analysis/charts/bitrate_chart_widget.h"
#include "analysis/charts/pcr_charts_widget.h"
#include "analysis/charts/services_chart_widget.h"
#include "analysis/etr/etr_lists_widget.h"
#include "app/receiver/receiver_hooks.h"
#include "app/receiver/receiver_rig.h"
#include "app/startup/demo_seed.h"
#include "app/startup/main_form.h"
#include "app/startup/splash_form.h"
#include "app/tools/faster_capture.h"
#include "app/widgets/category_panel_group.h"
#include "app/widgets/data_grids.h"
#include "app/widgets/epg_page.h"
#include "emulator/emulated_receiver.h"
#include "frontend/configurations/config_environment.h"
#include "frontend/configurations/config_form.h"
#include "frontend/configurations/config_settings.h"
#include "frontend/configurations/lock_dialog.h"
#include "frontend/rf/rf_page.h"
#include "tests/app/playing_window.h"
#include "tests/app/window_parts.h"

using namespace zentrio;
using zentrio::test::part;

namespace {

// Answers the configuration window as a user adding one DVB-T channel.
class ScriptedPrompter final : public frontend::ConfigPrompter {
  public:
    void message(const std::string& text) override { messages.push_back(text); }
    bool confirm(const std::string&) override { return false; }
    std::optional<std::string> input(const std::string& caption, const std::string&,
                                     const std::string&) override {
        inputs.push_back(caption);
        return std::string("France 2 test");
    }
    std::optional<std::string> open_file(const frontend::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> save_file(const frontend::FileDialogRequest&) override {
        return std::nullopt;
    }
    bool enter_configuration(frontend::LockDialog& d) override {
        d.select_standard(standard_index);
        d.set_frequency(frequency_mhz);
        if (standard_index == 0) d.second_index = 2;  // 8 MHz
        return true;
    }
    int standard_index = 0;  // DVB-T
    double frequency_mhz = 498.0;
    std::vector<std::string> messages;
    std::vector<std::string> inputs;
};

// Longer than a view takes to fill again after a lost lock on a busy machine.
constexpr int kRefillMs = 30'000;
// Longer than any STOP or close can take on a busy machine: only a hang
// gets this far.
constexpr qint64 kHangMs = 15'000;

// The runs play real captures; without their folder they are skipped (the
// captures_folder test names it).
constexpr const char* kNoCaptures = "no captures folder at " ZENTRIO_STREAMS_DIR;
bool captures_present() {
    return QFileInfo(QStringLiteral(ZENTRIO_STREAMS_DIR)).isDir();
}

void write_file(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// A one-channel plan playing the guide capture (tables only, a week of EIT)
// at the given rate in bit/s; returns its path.
QString guide_plan(const QTemporaryDir& dir, const std::string& bitrate) {
    const QString plan = dir.filePath(QStringLiteral("plan.ini"));
    write_file(plan,
               "[Guide]\nStandard = DVB-T\nFrequency = 498000\nBandwidth = 8\n"
               "Constellation = QAM64\nCN = 25\nLockTime = 50\nBitrate = " +
                   bitrate + "\nStream = " ZENTRIO_STREAMS_DIR "/tsduck/test-184.ts\n");
    return plan;
}

int header_count(EtrListsWidget& w, size_t list) {
    return w.count_text(list, 0).toInt();
}

// Brings the page holding `w` to the front of every stack above it: charts
// out of sight wait until they are shown.
void bring_to_front(QWidget* w) {
    for (QWidget* child = w; QWidget* parent = child->parentWidget(); child = parent) {
        auto* stack = qobject_cast<QStackedWidget*>(parent);
        if (stack == nullptr) continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
            tabs->setCurrentWidget(child);
        else
            stack->setCurrentWidget(child);
    }
}

// The window's parts the tests look at, found by their names.
struct Parts {
    explicit Parts(const TMainForm& f)
        : bitrate(part<BitrateChartWidget>(f, "BitstreamChart")),
          pcr(part<PcrChartsWidget>(f, "PCRPage")),
          report(part<QAction>(f, "PrintItem")),
          bitrate_label(part<QLabel>(f, "ActiveSLabel")),
          etr(part<EtrListsWidget>(f, "EtrLists")),
          tree(part<QTreeView>(f, "VSTree")),
          panels(part<CategoryPanelGroup>(f, "CategoryPanelGroup1")),
          pages(part<QTabWidget>(f, "PageControl1")),
          services_grid(part<QTableWidget>(f, "Services_Grid")),
          pids_grid(part<QTableWidget>(f, "PIDs_Grid")),
          memo(part<QPlainTextEdit>(f, "Memo1")),
          play(part<QPushButton>(f, "PlaySpeedBtn")),
          config(part<QPushButton>(f, "ConfigSpeedBtn")),
          guide(part<EpgPage>(f, "EPG_Tab")) {}
    BitrateChartWidget* bitrate;
    PcrChartsWidget* pcr;
    QAction* report;
    QLabel* bitrate_label;
    EtrListsWidget* etr;
    QTreeView* tree;
    CategoryPanelGroup* panels;
    QTabWidget* pages;
    QTableWidget* services_grid;
    QTableWidget* pids_grid;
    QPlainTextEdit* memo;
    QPushButton* play;
    QPushButton* config;
    EpgPage* guide;
};

// The window on an emulated receiver with a one-channel plan, its lists and
// charts on short periods.
struct LiveWindow : test::PlayingWindow {
    ScriptedPrompter prompter;

    bool start(const QTemporaryDir& dir, const QString& plan) {
        return PlayingWindow::start(dir, plan.toStdString(), prompter, [](MainFormOptions& o) {
            o.etr_period_ms = 50;  // lists shown after one second
            o.graph_timing = {200, 50, 100, 10};
            o.report_check_ms = 1000;
        });
    }
};

}  // namespace

class LiveRunTest : public QObject {
    Q_OBJECT

  private slots:
    void receiver_choice_is_read_from_its_text() {
        std::string error;
        QVERIFY(!parse_receiver_choice("", &error)->emulated);
        QVERIFY(!parse_receiver_choice("usb", &error)->emulated);
        const auto e = parse_receiver_choice("emulator:/x/plan.ini", &error);
        QVERIFY(e && e->emulated);
        QCOMPARE(QString::fromStdString(e->plan_path), QStringLiteral("/x/plan.ini"));
        QVERIFY(!parse_receiver_choice("emulator:", &error));
        QVERIFY(!parse_receiver_choice("tuner", &error));
        QVERIFY(error.find("tuner") != std::string::npos);
    }

    void a_first_start_is_seeded_once() {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        QVERIFY(seed_configuration_settings(folder, "/demo/list.ini"));
        const frontend::ConfigSettings s = frontend::config_settings_from_file(folder);
        QCOMPARE(QString::fromStdString(s.last), QStringLiteral("/demo/list.ini"));
        QCOMPARE(s.channel, 1);
        QCOMPARE(s.auto_open, 1);
        // An existing file is the user's.
        QVERIFY(!seed_configuration_settings(folder, "/other.ini"));
        QCOMPARE(QString::fromStdString(frontend::config_settings_from_file(folder).last),
                 QStringLiteral("/demo/list.ini"));
    }

    void missing_plan_is_reported() {
        LogList log;
        std::string error;
        QVERIFY(!ReceiverRig::create({true, "/nonexistent/plan.ini"}, log, &error));
        QVERIFY(!error.empty());
    }

    void live_run_on_the_emulated_receiver() {
        if (!captures_present()) QSKIP(kNoCaptures);
        QTemporaryDir dir;
        // The clean one-service capture played at 25 Mbit/s instead of its 7.2.
        const QString stream = dir.filePath(QStringLiteral("france2-fast.ts"));
        std::string error;
        QVERIFY2(write_faster_capture(ZENTRIO_STREAMS_DIR "/tsduck/test-026.ts",
                                      stream.toStdString(), 25e6, &error),
                 error.c_str());
        const QString plan = dir.filePath(QStringLiteral("plan.ini"));
        write_file(plan,
                   "[France2]\nStandard = DVB-T\nFrequency = 498000\nBandwidth = 8\n"
                   "Constellation = QAM64\nCN = 25\nLockTime = 50\nStream = " +
                       stream.toStdString() + "\n");

        LiveWindow live;
        QVERIFY(live.start(dir, plan));
        TMainForm& f = *live.form;
        const Parts w(f);
        const ScriptedPrompter& prompter = live.prompter;
        const QStringList& shown = live.shown;
        const int windows = live.windows;
        QCOMPARE(windows, 1);
        QVERIFY(shown.isEmpty());
        QCOMPARE(prompter.inputs, std::vector<std::string>{"Save as configuration..."});
        QVERIFY(f.controller().choices().configuration_active);
        QCOMPARE(f.controller().choices().reader.packets_per_transfer, 0);  // by the rate
        QCOMPARE(f.controller().choices().reader.priority_index, 3);

        // Data flows: the bitrate chart, the PCR list and its charts, the lists.
        // (The decoder and the feeders run at idle priority: on a busy
        // machine they lag, hence the generous limits.)
        QTRY_VERIFY_WITH_TIMEOUT(w.bitrate->series_at(0)->count() >= 3, 45000);
        QTRY_VERIFY_WITH_TIMEOUT(w.pcr->pcr_list()->currentRow() == 0, 45000);
        QVERIFY(w.pcr->pcr_list()->count() >= 1);
        QVERIFY(w.pcr->pcr_list()->item(0)->text().contains(QStringLiteral(" (")));
        // The periodic check offers the report.
        QTRY_VERIFY_WITH_TIMEOUT(w.report->isEnabled(), 10000);
        QVERIFY(w.pcr->pause_button()->isEnabled());
        bring_to_front(w.pcr);
        QTRY_VERIFY_WITH_TIMEOUT(w.pcr->series_l()->count() >= 20, 45000);
        QVERIFY2(w.bitrate_label->text().startsWith(QStringLiteral("Bitrate: 2")),
                 qPrintable(w.bitrate_label->text()));
        QTRY_VERIFY_WITH_TIMEOUT(f.session().etr_model().etr_display_enabled.load(), 45000);
        QTest::qWait(600);  // every list refreshed at least once since
        // Nothing of priority 1 and no transport, CRC or PTS fault; the
        // capture's own PCRs stray from its mean rate by more than 500 ns,
        // so 2.4 counts what the broadcast carried.
        QCOMPARE(header_count(*w.etr, 0), 0);
        QCOMPARE(w.etr->count_text(0, 4), QStringLiteral("0"));  // 1.4 continuity
        for (Etr e : {Etr::TransportError, Etr::CrcError, Etr::PtsError, Etr::PcrRepetitionError})
            QCOMPARE(f.session().state().etr_counters.get(e), 0);
        QVERIFY(f.session().state().values.usb_rate.load() > 5e6);
        // The Tables view shows what the decoder found: PAT, PMT and SDT under the root.
        QAbstractItemModel* tree = w.tree->model();
        const QModelIndex root = tree->index(0, 0);
        QCOMPARE(root.data().toString(), QStringLiteral("Tables"));
        QStringList captions;
        for (int i = 0; i < tree->rowCount(root); ++i)
            captions << tree->index(i, 0, root).data().toString();
        QVERIFY2(captions.filter(QStringLiteral("PAT")).size() == 1,
                 qPrintable(captions.join('|')));
        QVERIFY2(!captions.filter(QStringLiteral("Program Map Tables")).isEmpty(),
                 qPrintable(captions.join('|')));

        // The Services view brings the "Service" page with its grid; the PIDs
        // view the "Bitrate" page with one row per PID.
        w.panels->expand(1);
        QCOMPARE(w.pages->currentIndex(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(GridHasData(w.services_grid), 20000);
        QCOMPARE(w.services_grid->item(0, 2)->text(), QStringLiteral("0x0101 (257)"));
        QVERIFY(tree->index(0, 0).data().toString().startsWith(QStringLiteral("Services")));
        w.tree->expandAll();
        f.grab().save(QStringLiteral(ZENTRIO_BINARY_DIR "/zentrio-services-view.png"));
        w.panels->expand(2);
        QCOMPARE(w.pages->currentIndex(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(w.pids_grid->rowCount() >= 9, 20000);
        QCOMPARE(w.pids_grid->item(0, 0)->text(), QStringLiteral("0x0000 (0)"));
        // The PCR list names the service of its PID once the PIDs view has it.
        QCOMPARE(w.pcr->pcr_list()->item(0)->text(),
                 QStringLiteral("0x78 (120) - service 0x101 (257)"));
        const QModelIndex pid_root = tree->index(0, 0);
        QVERIFY(pid_root.data().toString().startsWith(QStringLiteral("PID")));
        // PID nodes may be dragged (onto the bitrate chart), the totals may not.
        QVERIFY(tree->flags(tree->index(0, 0, pid_root)) & Qt::ItemIsDragEnabled);
        const QModelIndex last = tree->index(tree->rowCount(pid_root) - 1, 0, pid_root);
        QVERIFY(!(tree->flags(last) & Qt::ItemIsDragEnabled));
        w.tree->expandAll();
        f.grab().save(QStringLiteral(ZENTRIO_BINARY_DIR "/zentrio-pids-view.png"));
        w.panels->expand(0);
        QCOMPARE(tree->index(0, 0).data().toString(), QStringLiteral("Tables"));

        // The report holds what the window shows: the source box, the RF
        // parameters, the grids' cells (read after it: the report refreshes
        // them first), the PCR list and the TR 101 290 counts.
        // Kept beside the build, to look at.
        const QString pdf = QStringLiteral(ZENTRIO_BINARY_DIR "/zentrio-report.pdf");
        QString report_error;
        QVERIFY2(f.save_report(pdf, &report_error), qPrintable(report_error));
        QProcess to_text;
        to_text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(to_text.waitForFinished(60000));
        const QString report_text = QString::fromUtf8(to_text.readAllStandardOutput());
        QStringList expected = {
            QStringLiteral("RF Source: "),         QStringLiteral("Frequency: 498.000 MHz"),
            QStringLiteral("Constellation QAM64"), QStringLiteral("Measured Values"),
            QStringLiteral("TR 101 290"),          QStringLiteral("Service ID"),
            QStringLiteral("0x78 (120)"),          QStringLiteral("0x101 (257)")};
        for (int c : {0, 2, 5}) expected << w.pids_grid->item(1, c)->text();
        for (int c : {1, 2, 6}) expected << w.services_grid->item(0, c)->text();
        for (const QString& e : expected)
            QVERIFY2(report_text.contains(e),
                     qPrintable(e + QStringLiteral(" not in:\n") + report_text));

        const QString memo = w.memo->toPlainText();
        QVERIFY(memo.contains(QStringLiteral(" Starting configuration: France 2 test")));
        QVERIFY(memo.contains(
            QStringLiteral("Standard: DVB-T, Frequency: 498.000 MHz, Bandwidth: 8 MHz")));

        // STOP returns once the reader, the decoder and the RF poller have
        // ended: nothing is analysed after it. The bound only tells a hang
        // from a slow machine; zentrio-live-measure prints how long it takes.
        AcquisitionController& run = f.controller();
        for (WorkerRole role : {WorkerRole::Reader, WorkerRole::Decoder, WorkerRole::Rf})
            QVERIFY(run.worker(role) != nullptr);
        QElapsedTimer stop;
        stop.start();
        f.StopSpeedBtnClick();
        QVERIFY2(stop.elapsed() < kHangMs, qPrintable(QString::number(stop.elapsed())));
        QVERIFY(!f.running());
        QCOMPARE(run.worker_count(), size_t{0});  // the three waited for, the rest retired
        const uint64_t analysed = f.session().state().values.analysed_bytes.load();
        QTest::qWait(300);
        QCOMPARE(f.session().state().values.analysed_bytes.load(), analysed);
        QVERIFY(w.memo->toPlainText().contains(QStringLiteral(" End of analysis.")));
        QVERIFY(w.play->isEnabled());

        // The log file has every line already, before the window closes:
        // a crash would have lost nothing.
        const QString log_path = dir.filePath(QStringLiteral("Zentrio.log"));
        auto read_log = [&log_path] {
            QFile log(log_path);
            return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        };
        const QByteArray before_close = read_log();
        QVERIFY(before_close.contains(" End of analysis.\r\n"));
        QElapsedTimer close;
        close.start();
        f.close();
        live.form.reset();
        QVERIFY2(close.elapsed() < kHangMs, qPrintable(QString::number(close.elapsed())));

        const QByteArray text = read_log();
        QCOMPARE(text.left(before_close.size()), before_close);
        // The run's lines in the order of its events.
        const qsizetype devices = text.indexOf("USB Devices #");
        const qsizetype starting = text.indexOf(" Starting configuration: France 2 test\r\n");
        const qsizetype tuned =
            text.indexOf("Standard: DVB-T, Frequency: 498.000 MHz, Bandwidth: 8 MHz\r\n");
        const qsizetype ended = text.indexOf(" End of analysis.\r\n");
        QVERIFY2(devices >= 0 && devices < starting && starting < tuned && tuned < ended,
                 text.constData());
    }

    // A multiplex of tables only at its own 148 kbit/s, no null packets: the
    // reader sizes its transfers by the rate, so the tables show as soon as
    // they are on air and the tree keeps changing as they repeat. (With
    // transfers of 1 MiB the first one took a minute to fill.) The bounds only
    // tell that from a slow machine; zentrio-live-measure measures the figures.
    void low_rate_multiplex_shows_its_tables_at_once() {
        if (!captures_present()) QSKIP(kNoCaptures);
        QTemporaryDir dir;
        const QString plan = guide_plan(dir, "148000");
        LiveWindow live;
        QVERIFY(live.start(dir, plan));
        QElapsedTimer since_play;
        since_play.start();
        TMainForm& f = *live.form;
        const Parts w(f);
        QAbstractItemModel* tree = w.tree->model();
        const auto tables = [tree] { return tree->rowCount(tree->index(0, 0)); };
        QTRY_VERIFY_WITH_TIMEOUT(tables() > 0, 15000);
        qInfo("first table %lld ms after the run started",
              static_cast<long long>(since_play.elapsed()));
        // The rate measured is the multiplex's own, from transfers of a few packets.
        QTRY_VERIFY_WITH_TIMEOUT(f.session().state().values.usb_rate.load() > 100e3, 15000);
        QVERIFY2(f.session().state().values.usb_rate.load() < 250e3,
                 qPrintable(QString::number(f.session().state().values.usb_rate.load())));
        // More tables follow, and the tree goes on changing as they repeat.
        QTRY_VERIFY_WITH_TIMEOUT(tables() >= 4, 15000);
        int changes = 0;
        const auto count = [&changes] { ++changes; };
        // The tree tells by rows coming, going and changing in place.
        QObject::connect(tree, &QAbstractItemModel::rowsInserted, count);
        QObject::connect(tree, &QAbstractItemModel::rowsRemoved, count);
        QObject::connect(tree, &QAbstractItemModel::dataChanged, count);
        QTRY_VERIFY_WITH_TIMEOUT(changes >= 3, 15000);
        f.StopSpeedBtnClick();
        f.close();
        live.form.reset();
    }

    // A channel that loses lock: after the loss and the recovery the tables
    // are decoded again and every view beside the tree fills again; STOP
    // and PLAY on another channel leave nothing of the first multiplex.
    void every_view_fills_again_after_a_lock_loss() {
        if (!captures_present()) QSKIP(kNoCaptures);
        QTemporaryDir dir;
        const QString plan = dir.filePath(QStringLiteral("plan.ini"));
        write_file(plan,
                   "[Impaired]\nStandard = DVB-T\nFrequency = 498000\nBandwidth = 8\n"
                   "Constellation = QAM16\nCN = 20\nLockTime = 50\nStream = " ZENTRIO_STREAMS_DIR
                   "/tsduck/test-108.ts\nImpairment1 = lock_loss 9 2.5 every 600\n"
                   "[France2]\nStandard = DVB-T\nFrequency = 514000\nBandwidth = 8\n"
                   "Constellation = QAM64\nCN = 25\nLockTime = 50\nStream = " ZENTRIO_STREAMS_DIR
                   "/tsduck/test-026.ts\n");
        LiveWindow live;
        QVERIFY(live.start(dir, plan));
        TMainForm& f = *live.form;
        const Parts w(f);
        AcquisitionController& run = f.controller();
        QListWidget* pcr_list = w.pcr->pcr_list();
        EpgPage& guide = *w.guide;
        auto* pie = part<ServicesChartWidget>(f, "ServiceChart");
        // Some service's present event is in the guide, and its page shows it.
        const EpgStore& epg = f.session().epg();
        auto present_service = [&epg]() -> int {
            for (uint16_t id : epg.service_ids())
                if (!epg.find(id)->present.empty()) return id;
            return -1;
        };
        auto shows_present = [&guide](int id) {
            for (int i = 0; i < guide.Service_Box->count(); ++i) {
                if (service_id_of_item(guide.Service_Box->itemText(i).toStdString()) != id)
                    continue;
                guide.Service_Box->setCurrentIndex(i);
                guide.Service_BoxChange();
                return guide.EIT_PF_Grid->item(2, 1) != nullptr;
            }
            return false;
        };
        // A first analysis, watched on the guide page of the Tables view.
        w.pages->setCurrentWidget(&guide);
        QTRY_VERIFY_WITH_TIMEOUT(pcr_list->currentRow() == 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(present_service() >= 0, 30000);
        QVERIFY(run.state() == RunState::Running);

        QTRY_VERIFY_WITH_TIMEOUT(run.state() == RunState::Paused, 30000);
        QCOMPARE(pcr_list->count(), 0);
        QCOMPARE(guide.Service_Box->count(), 0);
        QCOMPARE(pie->series()->count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(run.state() == RunState::Running, kRefillMs);
        // Every view has it all again. (The limits only tell a view that
        // never fills from a busy machine; on an idle one all is back within
        // a few seconds.)
        QTRY_VERIFY_WITH_TIMEOUT(pcr_list->currentRow() == 0, kRefillMs);
        QTRY_VERIFY_WITH_TIMEOUT(guide.Service_Box->count() == 8, kRefillMs);
        QTRY_VERIFY_WITH_TIMEOUT(present_service() >= 0, kRefillMs);
        QVERIFY(shows_present(present_service()));
        bring_to_front(w.pcr);
        QTRY_VERIFY_WITH_TIMEOUT(w.pcr->series_l()->count() >= 20, kRefillMs);
        // The chart follows the row chosen in the list, not a PID of before.
        const QString row = pcr_list->item(0)->text().section(QStringLiteral(" - "), 0, 0);
        QCOMPARE(w.pcr->chart_t()->chart()->title(),
                 QStringLiteral("PID ") + row + QStringLiteral(" - Accuracy"));
        bring_to_front(pie);
        QTRY_VERIFY_WITH_TIMEOUT(pie->series()->count() == 8, kRefillMs);
        w.panels->expand(1);
        QTRY_VERIFY_WITH_TIMEOUT(GridHasData(w.services_grid), kRefillMs);
        QCOMPARE(w.services_grid->rowCount(), 8);
        w.panels->expand(2);
        QTRY_VERIFY_WITH_TIMEOUT(GridHasData(w.pids_grid), kRefillMs);
        QVERIFY(run.state() == RunState::Running);
        f.grab().save(QStringLiteral(ZENTRIO_BINARY_DIR "/zentrio-after-lock-loss.png"));

        // Another channel: the tree and the grids hold only the new multiplex.
        f.StopSpeedBtnClick();
        live.prompter.frequency_mhz = 514.0;
        live.drive_configuration_window();
        f.ConfigSpeedBtnClick(w.config);
        QVERIFY(f.running());
        w.panels->expand(1);
        QTRY_VERIFY_WITH_TIMEOUT(GridHasData(w.services_grid), 30000);
        QTest::qWait(1000);
        QCOMPARE(w.services_grid->rowCount(), 1);
        QCOMPARE(w.services_grid->item(0, 2)->text(), QStringLiteral("0x0101 (257)"));
        QAbstractItemModel* tree = w.tree->model();
        QCOMPARE(tree->rowCount(tree->index(0, 0)), 1);  // one service
        w.panels->expand(2);
        QTRY_VERIFY_WITH_TIMEOUT(GridHasData(w.pids_grid), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(pcr_list->count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(pcr_list->item(0)->text(),
                                  QStringLiteral("0x78 (120) - service 0x101 (257)"), 10000);
        for (int r = 0; r < w.pids_grid->rowCount(); ++r)
            QVERIFY(w.pids_grid->item(r, 0)->text() != QStringLiteral("0x0208 (520)"));
        f.StopSpeedBtnClick();
        f.close();
        live.form.reset();
    }

    // The demo plan's "T-Impaired" loses lock 20 s after it locked: once it
    // is back, the PCR list, its charts (on the PID the list shows, with
    // real figures), the services pie, the Services and PIDs grids and the
    // guide fill again. Another demo channel then shows only its own
    // multiplex.
    void the_demo_channel_that_loses_lock() {
        if (!captures_present()) QSKIP(kNoCaptures);
        QTemporaryDir dir;
        LiveWindow live;
        live.prompter.frequency_mhz = 506.0;  // T-Impaired
        QVERIFY(live.start(dir, QStringLiteral(ZENTRIO_SOURCE_DIR "/demo/demo-plan.ini")));
        TMainForm& f = *live.form;
        const Parts w(f);
        AcquisitionController& run = f.controller();
        QListWidget* pcr_list = w.pcr->pcr_list();
        auto* pie = part<ServicesChartWidget>(f, "ServiceChart");
        const QString accuracy_at_rest = QStringLiteral("PCR Accuracy: min 0 ns / max 0 ns");
        w.pages->setCurrentWidget(w.guide);
        QTRY_VERIFY_WITH_TIMEOUT(pcr_list->currentRow() == 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(w.guide->Service_Box->count() == 1, 30000);

        QTRY_VERIFY_WITH_TIMEOUT(run.state() == RunState::Paused, 40000);
        QCOMPARE(pcr_list->count(), 0);
        QCOMPARE(pie->series()->count(), 0);
        QCOMPARE(w.guide->Service_Box->count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(run.state() == RunState::Running, kRefillMs);
        QElapsedTimer since_recovery;
        since_recovery.start();
        QTRY_VERIFY_WITH_TIMEOUT(pcr_list->currentRow() == 0, kRefillMs);
        QTRY_VERIFY_WITH_TIMEOUT(w.guide->Service_Box->count() == 1, kRefillMs);
        bring_to_front(pie);
        QTRY_VERIFY_WITH_TIMEOUT(pie->series()->count() == 1, kRefillMs);
        bring_to_front(w.pcr);
        QTRY_VERIFY_WITH_TIMEOUT(w.pcr->series_r()->count() >= 5, kRefillMs);
        QTRY_VERIFY_WITH_TIMEOUT(w.pcr->series_l()->count() >= 5, kRefillMs);
        QCOMPARE(w.pcr->chart_t()->chart()->title(), QStringLiteral("PID 0x78 (120) - Accuracy"));
        QTRY_VERIFY_WITH_TIMEOUT(w.pcr->chart_bl()->chart()->title() != accuracy_at_rest,
                                 kRefillMs);
        w.panels->expand(1);
        QTRY_VERIFY_WITH_TIMEOUT(GridHasData(w.services_grid), kRefillMs);
        QCOMPARE(w.services_grid->item(0, 2)->text(), QStringLiteral("0x0101 (257)"));
        w.panels->expand(2);
        QTRY_VERIFY_WITH_TIMEOUT(w.pids_grid->rowCount() >= 9, kRefillMs);
        // The bound above only tells a hang; how long it took is for the log.
        qInfo("Every view filled again %lld ms after the recovery", since_recovery.elapsed());
        QVERIFY(run.state() == RunState::Running);
        // The title's range holds every plotted accuracy (the capture, cut
        // from a larger multiplex, strays by milliseconds).
        const QString title = w.pcr->chart_bl()->chart()->title();
        const QRegularExpressionMatch range =
            QRegularExpression(QStringLiteral("^PCR Accuracy: min (-?\\d+) ns / max (-?\\d+) ns$"))
                .match(title);
        QVERIFY2(range.hasMatch(), qPrintable(title));
        const double lowest = range.captured(1).toDouble();
        const double highest = range.captured(2).toDouble();
        for (const QPointF& p : w.pcr->series_l()->points())
            QVERIFY2(lowest <= p.y() && p.y() <= highest,
                     qPrintable(title + QStringLiteral(": ") + QString::number(p.y())));

        // T-Guide: five services of another multiplex, no PCR.
        f.StopSpeedBtnClick();
        live.prompter.frequency_mhz = 522.0;
        live.drive_configuration_window();
        f.ConfigSpeedBtnClick(w.config);
        QVERIFY(f.running());
        w.panels->expand(1);
        QTRY_COMPARE_WITH_TIMEOUT(w.services_grid->rowCount(), 5, 30000);
        QAbstractItemModel* tree = w.tree->model();
        QTRY_COMPARE_WITH_TIMEOUT(tree->rowCount(tree->index(0, 0)), 5, 10000);
        for (int r = 0; r < w.services_grid->rowCount(); ++r)
            QVERIFY(w.services_grid->item(r, 2)->text() != QStringLiteral("0x0101 (257)"));
        QCOMPARE(pcr_list->count(), 0);
        QCOMPARE(pie->series()->count() <= 5, true);
        f.StopSpeedBtnClick();
        f.close();
        live.form.reset();
    }

    // The receiver pulled out during a run stops it and takes PLAY away;
    // plugged back in, it is opened again and PLAY returns.
    void receiver_unplugged_and_plugged_back() {
        if (!captures_present()) QSKIP(kNoCaptures);
        QTemporaryDir dir;
        const QString plan = dir.filePath(QStringLiteral("plan.ini"));
        write_file(plan,
                   "[France2]\nStandard = DVB-T\nFrequency = 498000\nBandwidth = 8\n"
                   "Constellation = QAM64\nCN = 25\nLockTime = 50\nStream = " ZENTRIO_STREAMS_DIR
                   "/tsduck/test-026.ts\n");
        LiveWindow live;
        QVERIFY(live.start(dir, plan));
        TMainForm& f = *live.form;
        const Parts w(f);
        live.rig->emulated_receiver()->unplug();
        QTRY_VERIFY_WITH_TIMEOUT(live.shown.contains(QStringLiteral("KIRO USB device removed.")),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.running(), 10000);
        QVERIFY(!f.controller().choices().configuration_active);
        QVERIFY(!w.play->isEnabled());
        QVERIFY(!w.config->isEnabled());
        QVERIFY(!live.rig->device_ready());

        live.rig->emulated_receiver()->plug();
        QTRY_VERIFY_WITH_TIMEOUT(live.shown.contains(QStringLiteral(
                                     "KIRO USB device pluged. Press PLAY button to continue.")),
                                 10000);
        QVERIFY(w.play->isEnabled());
        QCOMPARE(f.controller().choices().usb_status, 0);
        QCOMPARE(f.controller().choices().frontend_status, 0);
        QVERIFY(live.rig->device_ready());
        f.close();
        live.form.reset();
    }

    // PLAY on a DVB-T2 channel: within seconds every box of the "RF" tab and
    // each of its three views show the channel.
    void rf_tab_on_a_t2_channel() {
        if (!captures_present()) QSKIP(kNoCaptures);
        QTemporaryDir dir;
        const QString plan = dir.filePath(QStringLiteral("plan.ini"));
        write_file(plan,
                   "[T2]\nStandard = DVB-T2\nFrequency = 474166\nBandwidth = 8\n"
                   "Constellation = QAM256\nCodeRate = 3/5\nFFT = 32K\nGuard = 1/128\n"
                   "PLPs = 0:DATA_TYPE1:QAM256:3/5, 1:DATA_TYPE2:QAM64:2/3, 2:COMMON:QPSK:1/2\n"
                   "FEF = 1, 4000, 2\nCN = 26\nLevel = -51\nFreqOffset = 3\nTimingOffset = 12\n"
                   "Echoes = 0:255, 2.8:110, -1.1:30\nLockTime = 50\nStream = " ZENTRIO_STREAMS_DIR
                   "/tsduck/test-026.ts\n");
        LiveWindow live;
        live.prompter.standard_index = 1;  // DVB-T2
        live.prompter.frequency_mhz = 474;
        QVERIFY(live.start(dir, plan));
        TMainForm& f = *live.form;
        frontend::RfPage& rf = *f.rf_page();
        frontend::RfViewsWidget& views = *rf.views();
        QCOMPARE(part<QTabWidget>(f, "PageControl1")->currentIndex(), 0);
        QCOMPARE(views.currentIndex(), 0);
        constexpr int kFewSeconds = 20'000;  // a busy machine's few seconds
        QTRY_VERIFY_WITH_TIMEOUT(rf.display().statistics().rf_update_count() >= 3, kFewSeconds);
        for (size_t k = 0; k < frontend::kIndicators; ++k)
            QVERIFY2(rf.meter_labels[k]->text() != QStringLiteral("---"),
                     qPrintable(QString::number(k)));
        // C/N: the plan's 26 dB, drifting slowly as a real channel's does.
        const QString cn = rf.meter_labels[3]->text();
        QVERIFY2(cn.endsWith(QStringLiteral(" dB")) &&
                     std::abs(cn.section(' ', 0, 0).toDouble() - 26) <= 0.5,
                 qPrintable(cn));
        QCOMPARE(rf.meter_labels[5]->text(), QStringLiteral("169 KHz"));  // FO
        QVERIFY(rf.meters[3]->value() > 25);
        QCOMPARE(rf.parameter_field(QStringLiteral("Standard"))->text(), QStringLiteral("DVB-T2"));
        QCOMPARE(rf.parameter_field(QStringLiteral("Constellation"))->text(),
                 QStringLiteral("QAM256"));
        QCOMPARE(rf.parameter_field(QStringLiteral("FFT Mode"))->text(), QStringLiteral("32K"));
        QCOMPARE(rf.parameter_field(QStringLiteral("Number PLP"))->text(), QStringLiteral("3"));
        QCOMPARE(rf.parameter_field(QStringLiteral("Demod Lock"))->text(),
                 QStringLiteral("Locked"));
        QVERIFY(rf.parameter_field(QStringLiteral("CBER"))->text().contains(QLatin1Char('e')));
        QVERIFY(rf.parameter_field(QStringLiteral("Hierarchy")) == nullptr);  // DVB-T only
        QVERIFY(rf.T2StatusBox->isVisible() && rf.T2FEFBox->isVisible());
        QCOMPARE(rf.t2_status_fields[0]->text(), QStringLiteral("1.3.1"));
        QCOMPARE(rf.t2_fef_fields[0]->text(), QStringLiteral(" yes"));
        QCOMPARE(rf.t2_fef_fields[2]->text(), QStringLiteral("4000"));
        QCOMPARE(rf.PLPGrid->rowCount(), 3);
        QCOMPARE(rf.PLPGrid->item(2, 1)->text(), QStringLiteral("COMMON"));
        QCOMPARE(rf.PLPInfoBox->title(), QStringLiteral(" PLP (3) Info "));
        QCOMPARE(rf.WrongPacketsEdit->text(), QStringLiteral("       0"));
        QVERIFY(rf.indicators_captured);
        QVERIFY(!rf.indicators_picture().isNull());
        // Its report has the DVB-T2 page with the window's PLP rows.
        const QString pdf = QStringLiteral(ZENTRIO_BINARY_DIR "/zentrio-report-t2.pdf");
        QString report_error;
        QVERIFY2(f.save_report(pdf, &report_error), qPrintable(report_error));
        QProcess to_text;
        to_text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(to_text.waitForFinished(60000));
        const QString report_text = QString::fromUtf8(to_text.readAllStandardOutput());
        for (const char* e : {"DVB-T2", "PLP Info", "COMMON", "1.3.1", "4000", "Number PLP"})
            QVERIFY2(report_text.contains(QLatin1String(e)), e);

        QTRY_VERIFY_WITH_TIMEOUT(views.constellation_points() >= 40, kFewSeconds);
        views.setCurrentIndex(frontend::kEchoesPage);
        QCOMPARE(views.tabText(1), QStringLiteral("Echoes"));
        QTRY_VERIFY_WITH_TIMEOUT(views.echo_points() >= 9, kFewSeconds);        // three echoes
        QCOMPARE(views.BEchoesGrid->item(1, 2)->text(), QStringLiteral("-1"));  // First
        views.setCurrentIndex(frontend::kFftPage);
        QTRY_VERIFY_WITH_TIMEOUT(views.spectrum_points() > 300, kFewSeconds);
        QVERIFY(!views.BufferingBanner->isVisible());
        f.grab().save(QStringLiteral(ZENTRIO_BINARY_DIR "/zentrio-rf-page.png"));
        f.StopSpeedBtnClick();
        QVERIFY(rf.shared().rf_thread_done.load());
        f.close();
        live.form.reset();
    }

    // A multiplex of tables only (no PCR) carrying a week of guide: the EIT
    // page lists its services, shows the first one's events and exports them.
    void programme_guide_on_the_emulated_receiver() {
        if (!captures_present()) QSKIP(kNoCaptures);
        QTemporaryDir dir;
        const QString plan = guide_plan(dir, "8000000");
        LiveWindow live;
        QVERIFY(live.start(dir, plan));
        TMainForm& f = *live.form;
        const Parts w(f);
        EpgPage& page = *w.guide;
        // Until the services are known (PAT and SDT), the page has nothing to list.
        QTRY_VERIFY_WITH_TIMEOUT(f.session().state().program_list.size() == 5, 30000);
        w.pages->setCurrentWidget(&page);
        QCOMPARE(page.Service_Box->count(), 5);
        QCOMPARE(page.Service_Box->currentIndex(), 0);
        QVERIFY(page.ExportBitBtn->isEnabled());
        QVERIFY2(page.EIT_PF_Grid->item(0, 0)->text().contains(QStringLiteral(". Service - ")),
                 qPrintable(page.EIT_PF_Grid->item(0, 0)->text()));
        // Some service carries a schedule; choosing it fills the grid in section order.
        // (The grids show the guide as it is when chosen: choose again until one has.)
        auto some_service = [&page](auto shows) {
            for (int i = 0; i < page.Service_Box->count(); ++i) {
                page.Service_Box->setCurrentIndex(i);
                page.Service_BoxChange();
                if (shows()) return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            some_service([&page] { return page.EIT_PF_Grid->item(2, 1) != nullptr; }), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            some_service([&page] { return page.EIT_Schedule_Grid->rowCount() > 3; }), 30000);
        QTableWidget* sch = page.EIT_Schedule_Grid;
        QVERIFY(sch->item(2, 1)->text().startsWith(QStringLiteral("20")));  // a start date
        f.grab().save(QStringLiteral(ZENTRIO_BINARY_DIR "/zentrio-eit-page.png"));
        page.set_save_dialog([&dir](const QString&) {
            return std::optional(std::pair(dir.filePath(QStringLiteral("guide")), 2));
        });
        page.ExportBitBtnClick();
        QFile csv(dir.filePath(QStringLiteral("guide.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(csv.size() > 200);
        f.StopSpeedBtnClick();
        f.close();
        live.form.reset();
    }

    // The tree is used while tables keep arriving: a chosen field line stays
    // chosen and the arrow keys walk on from it.
    void tree_keeps_the_users_line_while_tables_arrive() {
        if (!captures_present()) QSKIP(kNoCaptures);
        QTemporaryDir dir;
        const QString plan = guide_plan(dir, "8000000");
        LiveWindow live;
        QVERIFY(live.start(dir, plan));
        TMainForm& f = *live.form;
        const Parts w(f);
        QTreeView* tree = w.tree;
        QAbstractItemModel* model = tree->model();
        int resets = 0, changes = 0;
        connect(model, &QAbstractItemModel::modelReset, this, [&resets] { ++resets; });
        auto count = [&changes] { ++changes; };
        connect(model, &QAbstractItemModel::rowsInserted, this, count);
        connect(model, &QAbstractItemModel::dataChanged, this, count);

        // The PAT's section with its field lines.
        const QModelIndex root = model->index(0, 0);
        auto pat_section = [&]() -> QModelIndex {
            for (int i = 0; i < model->rowCount(root); ++i) {
                const QModelIndex t = model->index(i, 0, root);
                if (!t.data().toString().startsWith(QStringLiteral("PAT"))) continue;
                QModelIndex at = t;
                while (model->rowCount(at) > 0 && model->rowCount(model->index(0, 0, at)) > 0)
                    at = model->index(0, 0, at);
                return model->rowCount(at) > 3 ? at : QModelIndex();
            }
            return {};
        };
        QTRY_VERIFY_WITH_TIMEOUT(pat_section().isValid(), 45000);
        const QModelIndex section = pat_section();
        for (QModelIndex at = section; at.isValid(); at = at.parent()) tree->expand(at);
        const QPersistentModelIndex line(model->index(2, 0, section));
        const QString text = line.data().toString();
        tree->setFocus();
        tree->setCurrentIndex(line);
        const int before = changes;

        // Walk down and back up for a few seconds while the decoder adds tables.
        for (int step = 0; step < 10; ++step) {
            QTest::qWait(300);
            QTest::keyClick(tree, Qt::Key_Down);
            QCOMPARE(tree->currentIndex().row(), line.row() + 1);
            QTest::qWait(300);
            QTest::keyClick(tree, Qt::Key_Up);
            QCOMPARE(tree->currentIndex(), QModelIndex(line));
            QCOMPARE(tree->currentIndex().data().toString(), text);
        }
        QVERIFY(tree->selectionModel()->isSelected(line));
        QVERIFY(tree->isExpanded(line.parent()));
        QVERIFY2(changes > before, "no table arrived during the walk");
        QCOMPARE(resets, 0);
        f.StopSpeedBtnClick();
        f.close();
        live.form.reset();
    }
};

QTEST_MAIN(LiveRunTest)
#include "live_run_test.moc"
