// zentrio-live-measure: the desktop program run headless on the emulated
// receiver at a high stream rate. Prints lost packets (continuity errors),
// the main thread's longest stall, its longest event handlers and the ones
// that cost it most (wall time beside the thread's own CPU time, so a
// handler's work is told apart from time the scheduler kept the thread
// waiting), CPU time, memory, and how long STOP and closing the window take.
//
//   zentrio-live-measure [--seconds 60] [--rate 100e6] [--capture file.ts] [--shots dir]
//                        [--rf-view constellation|echoes|fft|none] [--channel SECTION]
//                        [--impaired] [--rss-every S] [--forward] [--no-tv] [--tv]
//                        [--panel tables|services|pids] [--size WxH] [--light]
//
// The "RF" tab is shown during the run with the chosen RF view ("none":
// another tab, and no RF thread at all, for comparison). --channel plays a
// channel of the demo plan at its own rate instead of the sped-up capture.
// With --shots, pictures of the configuration window, of the RF page with
// each of its views and of the bitrate and PCR pages are saved there, and one
// of the Tables view with a field of the SDT clicked and its bytes lit in
// the hex pane.
// --impaired gives the channel the demo's impaired transmitter's faults
// once a minute (lock loss, transport errors, lost packets, PCR jitter) and
// prints, after PLAY and after each recovery, how long each view took to
// show the multiplex (the tree in its Services view, the guide page in
// front); --rss-every prints the resident memory and the log's lines at
// that period, for long runs. Every run also prints how long after its
// start the first table showed in the tree, the longest the tree then went
// without a change, and the transfer sizes the reader chose.
// --forward forwards the stream through the streaming manager to a
// loopback socket of the tool and counts what arrives; --no-tv keeps the TV
// page's player closed (so the sender is measured alone); --tv shows the TV
// page for the whole run. The shots then also hold the TV page and the
// streaming manager in its three modes.
// --panel opens that panel of the tree for the run and shows the "Bitrate"
// page; the run then also prints how much time the bitrate chart's newest
// point and its time axis show against the wall time since its first point,
// and the net rate of the chart beside the PIDs view's. --size sets the
// window's size (1920x1080 by default); the shots then also hold the EIT
// and RF T2 pages, each tree panel, and the indicator lists after "Reset"
// (and scrolled to their end where the window is too narrow for all four).
// --light measures what the program costs with the probes out of the way:
// no 1 ms timer and no per-handler CPU accounting (each costs the main
// thread more than a quiet run's own work); the stall printed is then the
// longest single event handler in wall time.
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/charts/bitrate_chart_widget.h"
#include "analysis/charts/pcr_charts_widget.h"
#include "analysis/charts/services_chart_widget.h"
#include "analysis/etr/etr_lists_widget.h"
#include "app/receiver/receiver_hooks.h"
#include "app/receiver/receiver_rig.h"
#include "app/startup/demo_seed.h"
#include "app/startup/main_form.h"
#include "app/tools/faster_capture.h"
#include "app/tools/forward_check.h"
#include "app/tools/handler_timing.h"
#include "app/widgets/category_panel_group.h"
#include "app/widgets/data_grids.h"
#include "app/widgets/epg_page.h"
#include "emulator/channel_plan.h"
#include "emulator/emulated_receiver.h"
#include "frontend/configurations/config_environment.h"
#include "frontend/configurations/configuration_list.h"
#include "frontend/configurations/tuning.h"
#include "frontend/rf/rf_page.h"
#include "output/streaming/stream_form.h"
#include "output/tv/tv_page.h"
#include "output/tv/tv_player.h"
#include "output/udp_sender/brodcast_thread.h"

#ifndef ZENTRIO_STREAMS_DIR
#define ZENTRIO_STREAMS_DIR ""
#endif
#ifndef ZENTRIO_SOURCE_DIR
#define ZENTRIO_SOURCE_DIR ""
#endif

namespace {

using namespace zentrio;

// Nobody answers: every question is declined and every message printed.
class QuietPrompter final : public frontend::ConfigPrompter {
  public:
    void message(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    bool confirm(const std::string&) override { return false; }
    std::optional<std::string> input(const std::string&, const std::string&,
                                     const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> open_file(const frontend::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> save_file(const frontend::FileDialogRequest&) override {
        return std::nullopt;
    }
    bool enter_configuration(frontend::LockDialog&) override { return false; }
};

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds and wake-ups (voluntary context switches) of each named
// thread of this process, from /proc; threads of one name add up.
struct ThreadUse {
    double cpu_s = 0;
    long long wakeups = 0;
};

std::map<std::string, ThreadUse> thread_use() {
    std::map<std::string, ThreadUse> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream f(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        // State is field 3; utime and stime are fields 14 and 15.
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::atof(field.c_str());
            if (i == 15) stime = std::atof(field.c_str());
        }
        ThreadUse& use = out[stat.substr(open + 1, close - open - 1)];
        use.cpu_s += (utime + stime) / tick;
        std::ifstream status(task.path() / "status");
        const std::string key = "voluntary_ctxt_switches:";
        for (std::string line; std::getline(status, line);)
            if (line.rfind(key, 0) == 0) use.wakeups += std::atoll(line.c_str() + key.size());
    }
    return out;
}

// "VmRSS" or "VmHWM" of this process in MiB.
// Resident memory of the mappings inside [begin, end): the store's pages
// the run touched (it may be split into several mappings).
double resident_within_mib(const uint8_t* begin, const uint8_t* end) {
    std::ifstream f("/proc/self/smaps");
    std::string line;
    bool inside = false;
    double kib = 0;
    while (std::getline(f, line)) {
        // A mapping's first line is its address range; its fields follow.
        unsigned long long lo = 0, hi = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &lo, &hi) == 2) {
            inside =
                lo >= reinterpret_cast<uintptr_t>(begin) && hi <= reinterpret_cast<uintptr_t>(end);
            continue;
        }
        if (inside && line.rfind("Rss:", 0) == 0) {
            double k = 0;
            std::istringstream(line.substr(4)) >> k;
            kib += k;
        }
    }
    return kib / 1024;
}

double memory_mib(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind(key, 0) == 0) {
            std::istringstream in(line.substr(line.find(':') + 1));
            double kib = 0;
            in >> kib;
            return kib / 1024;
        }
    }
    return 0;
}

void write_text(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// After PLAY and after each lock loss: the moment the run went on, and when
// each view first showed its content since.
class RefillWatch {
  public:
    explicit RefillWatch(TMainForm& f)
        : form_(f),
          views_{
              {"PCR list",
               [&f] { return part<PcrChartsWidget>(f, "PCRPage")->pcr_list()->currentRow() >= 0; }},
              {"PCR charts",
               [&f] {
                   auto* p = part<PcrChartsWidget>(f, "PCRPage");
                   return p->series_l()->count() > 0 && p->series_r()->count() > 0;
               }},
              {"services pie",
               [&f] {
                   return part<ServicesChartWidget>(f, "ServiceChart")->series()->count() > 0;
               }},
              {"services grid",
               [&f] { return GridHasData(part<QTableWidget>(f, "Services_Grid")); }},
              {"guide", [&f] { return part<EpgPage>(f, "EPG_Tab")->Service_Box->count() > 0; }},
          } {}

    // The Services view with the guide page in front: both fill as a user sees them.
    void show_views() {
        part<CategoryPanelGroup>(form_, "CategoryPanelGroup1")->expand(1);
        auto* pages = part<QTabWidget>(form_, "PageControl1");
        pages->setCurrentWidget(part<EpgPage>(form_, "EPG_Tab"));
    }

    void check(qint64 now_ms) {
        const RunState state = form_.controller().state();
        if (state == RunState::Paused) {
            if (recovered_at_ >= 0) report(now_ms);
            paused_ = true;
            return;
        }
        if (state == RunState::Running && (paused_ || !started_)) {
            event_ = started_ ? "lock recovery:  " : "PLAY:           ";
            started_ = true;
            paused_ = false;
            recovered_at_ = now_ms;
            filled_.clear();
        }
        if (recovered_at_ < 0) return;
        for (const auto& [name, shown] : views_)
            if (!filled_.count(name) && shown()) filled_[name] = now_ms - recovered_at_;
        if (filled_.size() == views_.size()) report(now_ms);
    }

  private:
    // Every view's time; one still empty when the lock was lost is named so.
    void report(qint64 now_ms) {
        qint64 all = 0;
        std::string each;
        for (const auto& [name, shown] : views_) {
            const auto ms = filled_.find(name);
            each += (each.empty() ? "" : ", ") + name + " " +
                    (ms == filled_.end() ? "empty" : std::to_string(ms->second));
            all = std::max(all, ms == filled_.end() ? now_ms - recovered_at_ : ms->second);
        }
        std::printf("%s%s %lld ms (%s)\n", event_,
                    filled_.size() == views_.size() ? "every view filled after"
                                                    : "lock lost with views empty after",
                    static_cast<long long>(all), each.c_str());
        std::fflush(stdout);
        recovered_at_ = -1;
    }

    template <typename T>
    static T* part(TMainForm& f, const char* name) {
        return f.findChild<T*>(QLatin1String(name));
    }

    TMainForm& form_;
    std::vector<std::pair<std::string, std::function<bool()>>> views_;
    std::map<std::string, qint64> filled_;
    const char* event_ = "";
    qint64 recovered_at_ = -1;
    bool started_ = false;
    bool paused_ = false;
};

constexpr const char* kRfViews[] = {"constellation", "echoes", "fft"};

// A configuration list of one channel of a plan, as "Add" would store it.
bool write_channel_list(const std::string& plan_path, const std::string& section,
                        const QString& list, std::string* error) {
    emulator::ChannelPlan plan;
    if (!emulator::load_channel_plan(plan_path, ZENTRIO_SOURCE_DIR, plan, error)) return false;
    const emulator::ChannelSpec* ch = plan.find(section);
    if (!ch) {
        *error = "no channel " + section + " in " + plan_path;
        return false;
    }
    frontend::TuningRequest t;
    t.standard = ch->standard;
    t.frequency = int(ch->frequency);
    t.bandwidth = ch->bandwidth_hz;
    t.symbol_rate = ch->symbol_rate;
    t.polarisation = ch->polarisation;
    t.band = ch->band;
    frontend::ConfigurationList l;
    l.entries.push_back(frontend::entry_from_tuning(ch->name, t, {}));
    return l.save(list.toStdString(), error);
}

// Clicks the deepest line of a path of caption beginnings in the Tables
// view (as a user would, with the mouse), lets the hex pane follow and
// saves the window.
void shoot_field_click(QTreeView* tree, const QString& file, QWidget& window) {
    QAbstractItemModel* m = tree->model();
    QModelIndex at = m->index(0, 0);
    for (const char* step : {"SDT", "Actual", "SDT_actual", "service_information", "service_id",
                             "descriptors_loop", "tag", "service_name"}) {
        tree->expand(at);
        QModelIndex next;
        for (int row = 0; row < m->rowCount(at) && !next.isValid(); ++row)
            if (const QString text = m->index(row, 0, at).data().toString();
                text == QLatin1String(step) || text.startsWith(QLatin1String(step) + u' '))
                next = m->index(row, 0, at);
        if (!next.isValid()) break;
        at = next;
    }
    tree->scrollTo(at);
    QApplication::processEvents();
    const QPoint point = tree->visualRect(at).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, point, tree->viewport()->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &click);
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 50);
    window.grab().save(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    int seconds = 60;
    double rate = 100e6;
    std::string capture = ZENTRIO_STREAMS_DIR "/tsduck/test-026.ts";
    QString shots;
    std::string channel;
    int rf_view = 0;  // -1: no RF thread
    bool impaired = false, forward = false, no_tv = false, show_tv = false, light = false;
    int rss_every = 0;
    int panel = -1;
    int width = 1920, height = 1080;
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        if (k == "--impaired" || k == "--forward" || k == "--no-tv" || k == "--tv" ||
            k == "--light") {
            (k == "--impaired"  ? impaired
             : k == "--forward" ? forward
             : k == "--no-tv"   ? no_tv
             : k == "--light"   ? light
                                : show_tv) = true;
            continue;
        }
        const char* value = i + 1 < argc ? argv[++i] : nullptr;
        if (value && k == "--seconds") {
            seconds = std::max(1, std::atoi(value));
        } else if (value && k == "--rate") {
            rate = std::atof(value);
        } else if (value && k == "--capture") {
            capture = value;
        } else if (value && k == "--shots") {
            shots = QString::fromLocal8Bit(value);
        } else if (value && k == "--rss-every") {
            rss_every = std::max(0, std::atoi(value));
        } else if (value && k == "--channel") {
            channel = value;
        } else if (value && k == "--size") {
            if (std::sscanf(value, "%dx%d", &width, &height) != 2 || width < 200 || height < 200) {
                std::fprintf(stderr, "--size: WIDTHxHEIGHT, at least 200x200\n");
                return 2;
            }
        } else if (value && k == "--panel") {
            const std::string v = value;
            panel = v == "tables" ? 0 : v == "services" ? 1 : v == "pids" ? 2 : -2;
            if (panel == -2) {
                std::fprintf(stderr, "--panel: tables, services or pids\n");
                return 2;
            }
        } else if (value && k == "--rf-view") {
            const std::string v = value;
            rf_view = v == "none" ? -1 : -2;
            for (int n = 0; n < 3; ++n)
                if (v == kRfViews[n]) rf_view = n;
            if (rf_view == -2) {
                std::fprintf(stderr, "--rf-view: constellation, echoes, fft or none\n");
                return 2;
            }
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds N] [--rate bps] [--capture file.ts] [--shots dir]"
                         " [--rf-view constellation|echoes|fft|none] [--channel SECTION]"
                         " [--impaired] [--rss-every S] [--forward] [--no-tv] [--tv]"
                         " [--panel tables|services|pids] [--size WxH] [--light]\n",
                         argv[0]);
            return 2;
        }
    }
    TimedApplication app(argc, argv);
    app.set_light(light);
    QTemporaryDir dir;
    std::string error;
    QString plan = dir.filePath(QStringLiteral("plan.ini"));
    const QString list = dir.filePath(QStringLiteral("list.ini"));
    if (!channel.empty()) {
        plan = QStringLiteral(ZENTRIO_SOURCE_DIR "/demo/demo-plan.ini");
        if (!write_channel_list(plan.toStdString(), channel, list, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    } else {
        const QString fast = dir.filePath(QStringLiteral("fast.ts"));
        if (!write_faster_capture(capture, fast.toStdString(), rate, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        write_text(plan,
                   "[Fast]\nName = Fast transponder (DVB-S2)\nStandard = DVB-S2\n"
                   "Frequency = 1200000\nSymbolRate = 45000000\nConstellation = 16APSK\n"
                   "CodeRate = 9/10\nCN = 20\nLockTime = 100\nEchoes = 0:255, 0.05:60\n"
                   "Stream = " +
                       fast.toStdString() + "\n" +
                       (impaired ? "Impairment1 = lock_loss 20 0.6 every 60\n"
                                   "Impairment2 = transport_error 35 2 every 60 value 40\n"
                                   "Impairment3 = continuity_error 40 10 every 60 value 20\n"
                                   "Impairment4 = pcr_jitter 52 5 every 60 value 800\n"
                                 : ""));
        write_text(list,
                   "[Configuration]\nCount=1\n[Channel_1]\nName=Fast transponder\n"
                   "Standard=DVB-S2\nFrequency=1200.000 MHz\nB_S=45.00 Mbps\nRSSI=-40 dBm\n"
                   "SSI=100 %\nSQI=100 %\nFlags=HL\n");
    }
    const std::string folder = dir.path().toStdString() + "/";
    seed_configuration_settings(folder, list.toStdString(), &error);

    QuietPrompter prompter;
    std::unique_ptr<ReceiverRig> rig;
    MainFormOptions o;
    o.user_folder = folder;
    o.config_home = folder + "config";
    auto form = std::make_unique<TMainForm>(o);
    TMainForm& f = *form;
    rig = ReceiverRig::create({true, plan.toStdString()}, f.session().state().log_list, &error);
    if (!rig) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    install_receiver_hooks(f, *rig, {&prompter, {}});
    app.set_caller(&static_cast<QtMainThreadCaller&>(f.caller()));
    if (rf_view < 0) f.controller().workers().rf_thread = nullptr;
    const ReceiverStartup start = rig->startup();
    ReceiverChoices& codes = f.controller().choices();
    codes.usb_status = start.open_receiver();
    codes.frontend_status = start.init_front_end();
    if (codes.frontend_status == 0) start.start_front_end();
    auto* pages = f.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    auto* rf_views = f.findChild<QTabWidget*>(QStringLiteral("PageControl2"));
    f.resize(width, height);
    f.show();
    f.arm_start_timer();

    // The main thread's stalls: gaps between the ticks of a 1 ms timer.
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1, longest = 0, longest_at = 0, measured_from = -1;
    // The main thread's CPU time at the last tick, and within the longest gap.
    long long last_cpu = 0, longest_cpu = 0, last_queued = 0, longest_queued = 0;
    int over_50ms = 0;
    double cpu_at_start = 0;
    // The receiver's FIFO losses before the measured run: the flush at PLAY
    // throws away what the receiver held, and its reads leave gaps.
    uint64_t fifo_at_start = 0;
    std::map<std::string, ThreadUse> threads_at_start;
    // From the run's start (PLAY's workers) to the first table in the tree,
    // then the gaps between the tree's changes.
    qint64 run_at = -1, first_table_at = -1, last_change = -1, longest_tree_gap = 0;
    int tree_changes = 0;
    QAbstractItemModel* tree = f.findChild<QTreeView*>(QStringLiteral("VSTree"))->model();
    const auto tree_changed = [&] {
        const qint64 now = clock.nsecsElapsed();
        if (first_table_at < 0) {
            if (run_at < 0 || tree->rowCount(tree->index(0, 0)) == 0) return;
            first_table_at = now;
        } else {
            longest_tree_gap = std::max(longest_tree_gap, now - last_change);
        }
        last_change = now;
        ++tree_changes;
    };
    // The tree's model tells of a change by rows coming, going or changing
    // in place; a reset only when the whole tree is replaced.
    QObject::connect(tree, &QAbstractItemModel::modelReset, tree_changed);
    QObject::connect(tree, &QAbstractItemModel::rowsInserted, tree_changed);
    QObject::connect(tree, &QAbstractItemModel::rowsRemoved, tree_changed);
    QObject::connect(tree, &QAbstractItemModel::dataChanged, tree_changed);
    QTimer tick;
    tick.setObjectName(QStringLiteral("measure_tick"));
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const long long cpu_now = thread_cpu_ns(), queued_now = thread_queued_ns();
        if (run_at < 0 && f.running()) run_at = now;
        if (measured_from >= 0 && last >= 0) {
            const qint64 gap = now - last;
            if (gap > 50'000'000) ++over_50ms;
            if (gap > longest) {
                longest = gap;
                longest_at = now - measured_from;
                longest_cpu = cpu_now - last_cpu;
                longest_queued = queued_now - last_queued;
            }
        }
        last = now;
        last_cpu = cpu_now;
        last_queued = queued_now;
    });
    if (!light) tick.start();
    // The configuration window, pictured once while it is up.
    QTimer config_shot;
    config_shot.setObjectName(QStringLiteral("measure_config_shot"));
    config_shot.setInterval(50);
    QObject::connect(&config_shot, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr || !w->isVisible()) return;
        config_shot.stop();
        w->grab().save(shots + QStringLiteral("/zentrio-configuration.png"));
    });
    if (!shots.isEmpty()) config_shot.start();
    // Forwarding through the streaming manager, as a user sets it up.
    std::unique_ptr<ForwardCheck> far_end;
    auto start_forwarding = [&] {
        far_end = std::make_unique<ForwardCheck>();
        if (!far_end->ok()) {
            std::fprintf(stderr, "no loopback socket to forward to\n");
            return;
        }
        f.open_streaming(StreamingMode::IpForwarding);
        TStreamForm* m = f.stream_form();
        if (m == nullptr) return;
        const int lo = m->AdaptersAdvCBox->findText(QStringLiteral("127.0.0.1"), Qt::MatchContains);
        m->AdaptersAdvCBox->setCurrentIndex(lo);
        m->AdvIPEdit1->setText(QStringLiteral("127.0.0.1"));
        m->LanLabEdit->setText(QString::number(far_end->port()));
        m->PlayBtnClick();
    };
    constexpr int kTvTab = 5;
    QElapsedTimer closing;
    QTimer watch;
    watch.setObjectName(QStringLiteral("measure_watch"));
    watch.setInterval(100);
    int exit_code = 0;
    qint64 next_rss_s = rss_every;
    RefillWatch refill(f);
    // The bitrate chart's first point: its x and the wall time it came at.
    auto* chart = f.findChild<BitrateChartWidget*>(QStringLiteral("BitstreamChart"));
    double chart_first_x = 0;
    qint64 chart_first_at = -1;
    QTimer chart_watch;
    chart_watch.setObjectName(QStringLiteral("measure_chart_watch"));
    chart_watch.setInterval(20);
    QObject::connect(&chart_watch, &QTimer::timeout, [&] {
        if (chart_first_at >= 0 || chart->point_count(0) == 0) return;
        chart_first_at = clock.elapsed();
        chart_first_x = chart->series_at(0)->at(0).x();
        chart_watch.stop();
    });
    if (panel >= 0) chart_watch.start();
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Without the 1 ms timer (--light) the run's start is seen here.
        if (run_at < 0 && f.running()) run_at = clock.nsecsElapsed();
        const bool flowing = f.running() && f.session().state().values.usb_rate.load() > 0;
        if (impaired) refill.check(clock.elapsed());
        if (measured_from < 0) {
            if (flowing) {
                // The RF tab with its view (PLAY opened the first ones), or another tab.
                pages->setCurrentIndex(rf_view < 0 ? 1 : 0);
                if (rf_view >= 0) rf_views->setCurrentIndex(rf_view);
                if (show_tv) pages->setCurrentIndex(kTvTab);
                if (forward) start_forwarding();
                if (impaired) refill.show_views();
                if (panel >= 0) {
                    f.findChild<CategoryPanelGroup*>(QStringLiteral("CategoryPanelGroup1"))
                        ->expand(panel);
                    pages->setCurrentIndex(1);
                }
                measured_from = clock.nsecsElapsed();
                app.start_measuring();
                cpu_at_start = cpu_seconds();
                threads_at_start = thread_use();
                f.session().state().etr_counters.reset();
                if (auto* e = rig->emulated_receiver())
                    fifo_at_start = e->device().dropped_packets();
            } else if (clock.elapsed() > 30'000) {
                std::fprintf(stderr, "no stream after 30 s\n");
                exit_code = 1;
                app.quit();
            }
            return;
        }
        // The run opens the TV feed on its own; --no-tv closes it again.
        if (no_tv && f.tv_page()->player() && f.tv_page()->player()->playing())
            f.tv_page()->run_stopped();
        const qint64 ran_s = (clock.nsecsElapsed() - measured_from) / 1'000'000'000;
        if (rss_every > 0 && ran_s >= next_rss_s) {
            std::printf("at %6lld s:     %.0f MiB resident, log %zu lines kept, %llu dropped\n",
                        static_cast<long long>(ran_s), memory_mib("VmRSS"),
                        f.session().state().log_list.size(),
                        static_cast<unsigned long long>(f.session().state().log_list.dropped()));
            std::fflush(stdout);
            next_rss_s += rss_every;
        }
        if (ran_s < seconds) return;
        watch.stop();
        // What the sender forwarded, and what arrived.
        auto* sender = dynamic_cast<TBrodcastThread*>(f.controller().worker(WorkerRole::UdpSender));
        if (TStreamForm* m = f.stream_form()) m->StopBtnClick();
        if (far_end) far_end->finish();
        const uint64_t forwarded = sender ? sender->loop().counters().forward_blocks.load() : 0;
        const uint64_t forward_errors =
            sender ? sender->loop().counters().forward_errors.load() : 0;
        const double cpu = cpu_seconds() - cpu_at_start;
        const auto thread_cpu = thread_use();
        const auto& v = f.session().state().values;
        const long long cc = f.session().state().etr_counters.get(Etr::ContinuityCountError);
        if (channel.empty()) {
            std::printf("run:            %d s at %.1f Mbit/s asked\n", seconds, rate / 1e6);
        } else {
            std::printf("run:            %d s on %s\n", seconds, channel.c_str());
        }
        if (run_at >= 0)
            std::printf("run started:    %.0f ms after the start tick (tuning included)\n",
                        double(run_at) / 1e6);
        if (first_table_at >= 0) {
            const qint64 end = clock.nsecsElapsed();
            std::printf("first table:    %.0f ms after the run started\n",
                        double(first_table_at - run_at) / 1e6);
            std::printf("tree changes:   %d, longest gap %.0f ms (first table to the end)\n",
                        tree_changes, double(std::max(longest_tree_gap, end - last_change)) / 1e6);
        } else {
            std::printf("first table:    none\n");
        }
        std::printf("rf view:        %s\n",
                    rf_view < 0 ? "none (no RF thread)" : kRfViews[rf_view]);
        frontend::RfPage* rf = f.rf_page();
        if (rf_view >= 0) {
            const auto& st = rf->display().statistics();
            std::printf(
                "rf refreshes:   %d; constellation drawn %d times, spectrum %d times, dropped "
                "samples %llu\n",
                st.rf_update_count(), rf->views()->constellation_draws(),
                rf->views()->spectrum_draws(),
                static_cast<unsigned long long>(rf->shared().dropped_iq()));
        }
        std::printf("usb_rate:       %.2f Mbit/s (max %.2f)\n", v.usb_rate.load() / 1e6,
                    v.usb_rate_max.load() / 1e6);
        std::printf("pcr_ts_rate:    %.2f Mbit/s\n", v.pcr_ts_rate.load() / 1e6);
        std::printf("analysed:       %.1f MB\n", double(v.analysed_bytes.load()) / 1e6);
        std::printf("continuity:     %lld errors (lost packets)\n", cc);
        std::printf(
            "transport err:  %lld\n",
            static_cast<long long>(f.session().state().etr_counters.get(Etr::TransportError)));
        if (auto* e = rig->emulated_receiver())
            std::printf(
                "receiver FIFO:  %llu packets lost in the run (no read in flight); %llu before "
                "it (PLAY's flush)\n",
                static_cast<unsigned long long>(e->device().dropped_packets() - fifo_at_start),
                static_cast<unsigned long long>(fifo_at_start));
        // Where continuity broke: "PID;CC;expected;found;afc;store position".
        int shown_cc = 0, shown_sizes = 0;
        for (const std::string& line : f.session().state().log_list.snapshot())
            if (line.find(";CC;") != std::string::npos && shown_cc++ < 10)
                std::printf("  %s\n", line.c_str());
        // How the reader sized its transfers (bytes), as it changed them.
        std::string sizes;
        for (const std::string& line : f.session().state().log_list.snapshot())
            if (line.rfind("Transfer_Size=", 0) == 0 && shown_sizes++ < 12)
                sizes += " " + line.substr(line.find('=') + 1);
        if (shown_sizes > 0)
            std::printf("transfer sizes:%s%s\n", sizes.c_str(), shown_sizes > 12 ? " ..." : "");
        if (light) {
            std::printf(
                "longest stall:  %.1f ms (main thread, its longest event handler; light probe: "
                "no 1 ms timer, no CPU split); %d over 50 ms\n",
                app.longest_light_ms(), app.light_over_50ms());
        } else {
            std::printf(
                "longest stall:  %.1f ms (main thread, 1 ms timer; %.1f ms of it on the CPU, %.1f "
                "ms runnable in the queue), at %.1f s; %d over 50 ms\n",
                double(longest) / 1e6, double(longest_cpu) / 1e6, double(longest_queued) / 1e6,
                double(longest_at) / 1e9, over_50ms);
            app.print(12);
        }
        std::printf("cpu time:       %.2f s in %d s (%.1f %% of one core)\n", cpu, seconds,
                    100 * cpu / seconds);
        if (far_end) {
            std::printf(
                "forwarded:      %llu datagrams sent, %llu received, %llu lost, %llu send "
                "errors\n",
                static_cast<unsigned long long>(forwarded),
                static_cast<unsigned long long>(far_end->datagrams()),
                static_cast<unsigned long long>(
                    forwarded > far_end->datagrams() ? forwarded - far_end->datagrams() : 0),
                static_cast<unsigned long long>(forward_errors));
            std::printf("  at the far end: %.1f MB, %llu continuity breaks, %d KiB socket buffer\n",
                        double(far_end->bytes()) / 1e6,
                        static_cast<unsigned long long>(far_end->continuity_breaks()),
                        far_end->buffer_bytes() / 1024);
        }
        if (TvPlayer* p = f.tv_page()->player()) {
            const PlayerCounters& c = p->counters();
            std::printf(
                "tv player:      %llu pictures decoded, %llu shown, %llu dropped, %llu "
                "packets lost, %.1f s of sound\n",
                static_cast<unsigned long long>(c.frames_decoded.load()),
                static_cast<unsigned long long>(c.frames_shown.load()),
                static_cast<unsigned long long>(c.frames_dropped.load()),
                static_cast<unsigned long long>(c.packets_lost.load()),
                double(c.audio_frames.load()) / kAudioRate);
        }
        // Every thread that did anything: at a low rate the wake-ups of
        // many small loops are where the time goes.
        for (const auto& [name, use] : thread_cpu) {
            const ThreadUse& before = threads_at_start[name];
            const double used = use.cpu_s - before.cpu_s;
            const double wakeups = double(use.wakeups - before.wakeups) / seconds;
            const bool output_thread = name.rfind("tv_", 0) == 0 || name == "udp_sender";
            if (used >= 0.001 * seconds || wakeups >= 1 || output_thread)
                std::printf("  %-16s %.2f s (%.1f %% of one core), %.0f wake-ups/s\n", name.c_str(),
                            used, 100 * used / seconds, wakeups);
        }
        if (panel >= 0 && chart_first_at >= 0) {
            const int n = chart->point_count(0);
            const double newest = chart->series_at(0)->at(n - 1).x();
            const double axis_end = double(chart->time_axis()->max().toMSecsSinceEpoch());
            std::printf(
                "bitrate chart:  newest point %.1f s after the first, in %.1f s of wall "
                "time; the time axis ends %.1f s past it\n",
                (newest - chart_first_x) / 1000, double(clock.elapsed() - chart_first_at) / 1000,
                (axis_end - newest) / 1000);
            std::printf("net rate:       chart %.3f Mbit/s (overall %.3f)\n",
                        chart->series_at(1)->at(n - 1).y(), chart->series_at(0)->at(n - 1).y());
            const QModelIndex root = tree->index(0, 0);
            for (int row = 0; row < tree->rowCount(root); ++row) {
                const QString text = tree->index(row, 0, root).data().toString();
                if (text.contains(QStringLiteral("Bitrate - ")))
                    std::printf("  tree:         %s\n", qPrintable(text));
            }
        }
        const TsStore& store = f.session().state().store;
        const double in_store = resident_within_mib(store.data(), store.data() + store.size());
        std::printf(
            "resident:       %.0f MiB now, %.0f MiB peak; %.0f MiB beside the store's %.0f "
            "MiB\n",
            memory_mib("VmRSS"), memory_mib("VmHWM"), memory_mib("VmRSS") - in_store, in_store);
        if (!shots.isEmpty()) {
            // Each RF view gets a few refreshes of its own before its picture.
            const QString prefix = shots + QStringLiteral("/zentrio-") +
                                   QString::fromStdString(channel.empty() ? "" : channel + "-");
            pages->setCurrentIndex(0);
            for (int view = 0; view < 3 && rf_view >= 0; ++view) {
                rf_views->setCurrentIndex(view);
                // Until the view has had two new reads (a busy machine makes
                // the idle RF thread slow), at most 30 s; then it is drawn.
                const auto& facts = rf->display().facts();
                auto serial = [&facts, view] {
                    return view == 0   ? facts.constellation_serial
                           : view == 1 ? facts.echoes_serial
                                       : facts.spectrum_serial;
                };
                const uint64_t from = serial();
                QElapsedTimer settle;
                settle.start();
                while (settle.elapsed() < 30'000 && serial() < from + 2)
                    QApplication::processEvents(QEventLoop::AllEvents, 50);
                QElapsedTimer drawn;
                drawn.start();
                while (drawn.elapsed() < 300)
                    QApplication::processEvents(QEventLoop::AllEvents, 50);
                f.grab().save(prefix +
                              QStringLiteral("rf-%1.png").arg(QLatin1String(kRfViews[view])));
            }
            const std::pair<int, const char*> others[] = {
                {1, "bitrate"}, {2, "service"}, {3, "pcr"}, {4, "eit"}, {6, "rf-t2"}};
            for (const auto& [index, name] : others) {
                if (!pages->isTabEnabled(index) || !pages->isTabVisible(index)) continue;
                pages->setCurrentIndex(index);
                QApplication::processEvents();
                f.grab().save(prefix + QStringLiteral("%1-page.png").arg(QLatin1String(name)));
            }
            // Each panel of the tree, beside the bitrate page.
            auto* panels = f.findChild<CategoryPanelGroup*>(QStringLiteral("CategoryPanelGroup1"));
            pages->setCurrentIndex(1);
            for (int i = 0; i < panels->count(); ++i) {
                panels->expand(i);
                QElapsedTimer settle;
                settle.start();
                while (settle.elapsed() < 1500)
                    QApplication::processEvents(QEventLoop::AllEvents, 50);
                f.grab().save(prefix + QStringLiteral("panel-%1.png").arg(i + 1));
            }
            // The Tables view with a field clicked: its bytes lit in the hex pane.
            panels->expand(0);
            QApplication::processEvents();
            if (auto* tree_view = f.findChild<QTreeView*>(QStringLiteral("VSTree")))
                shoot_field_click(tree_view, prefix + QStringLiteral("tables-hex.png"), f);
            // The indicator lists just after "Reset".
            if (auto* etr = f.findChild<EtrListsWidget*>(QStringLiteral("EtrLists"))) {
                etr->trigger_reset();
                QApplication::processEvents();
                f.grab().save(prefix + QStringLiteral("etr-after-reset.png"));
                // A window too narrow for the four lists: the row scrolled to its end.
                if (auto* row = etr->findChild<QScrollArea*>(QStringLiteral("EtrListsScroll"));
                    row && row->horizontalScrollBar()->isVisible()) {
                    row->horizontalScrollBar()->setValue(row->horizontalScrollBar()->maximum());
                    QApplication::processEvents();
                    f.grab().save(prefix + QStringLiteral("etr-scrolled.png"));
                    row->horizontalScrollBar()->setValue(0);
                }
                // On a display, also what the screen shows a moment later.
                QElapsedTimer settle;
                settle.start();
                while (settle.elapsed() < 1000)
                    QApplication::processEvents(QEventLoop::AllEvents, 50);
                if (QScreen* screen = f.screen()) {
                    const QPixmap shown = screen->grabWindow(f.winId());
                    if (!shown.isNull() && QGuiApplication::platformName() != "offscreen")
                        shown.save(prefix + QStringLiteral("etr-after-reset-screen.png"));
                }
            }
            // The TV page draws what is due over a few frames.
            pages->setCurrentIndex(kTvTab);
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 20);
            f.grab().save(prefix + QStringLiteral("tv-page.png"));
            if (TStreamForm* m = f.stream_form()) m->close();
            const std::pair<StreamingMode, const char*> modes[] = {
                {StreamingMode::LocalStreaming, "local"},
                {StreamingMode::IpForwarding, "forwarding"},
                {StreamingMode::Recording, "recording"}};
            for (const auto& [mode, name] : modes) {
                QApplication::processEvents();
                f.open_streaming(mode);
                if (TStreamForm* m = f.stream_form()) {
                    QApplication::processEvents();
                    m->grab().save(prefix +
                                   QStringLiteral("streaming-%1.png").arg(QLatin1String(name)));
                    delete m;
                }
            }
        }
        QElapsedTimer stop;
        stop.start();
        f.StopSpeedBtnClick();
        std::printf("STOP took:      %lld ms\n", static_cast<long long>(stop.elapsed()));
        closing.start();
        f.close();
        app.quit();
    });
    watch.start();
    app.exec();
    form.reset();
    if (closing.isValid())
        std::printf("close took:     %lld ms (window closed, workers joined, log written)\n",
                    static_cast<long long>(closing.elapsed()));
    return exit_code;
}
