// zentrio-live-measure: the desktop program run headless on the emulated
// receiver at a high stream rate. Prints lost packets (continuity errors),
// the main thread's longest stall, CPU time, memory, and how long STOP and
// closing the window take.
//
//   zentrio-live-measure [--seconds 60] [--rate 100e6] [--capture file.ts] [--shots dir]
//                        [--impaired] [--rss-every S] [--forward] [--no-tv] [--tv]
//
// With --shots, pictures of the configuration window, of the RF, bitrate,
// PCR and TV pages and of the streaming manager in its three modes are
// saved to that folder. --impaired gives the channel the demo's impaired
// transmitter's faults once a minute (lock loss, transport errors, lost
// packets, PCR jitter); --rss-every prints the resident memory and the
// log's lines at that period, for long runs. --forward forwards the stream
// through the streaming manager to a loopback socket of the tool and
// counts what arrives; --no-tv keeps the TV page's player closed (so the
// sender is measured alone); --tv shows the TV page for the whole run.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/receiver/receiver_hooks.h"
#include "app/receiver/receiver_rig.h"
#include "app/startup/demo_seed.h"
#include "app/startup/main_form.h"
#include "app/tools/faster_capture.h"
#include "app/tools/forward_check.h"
#include "emulator/emulated_receiver.h"
#include "frontend/configurations/config_environment.h"
#include "output/streaming/stream_form.h"
#include "output/tv/tv_page.h"
#include "output/tv/tv_player.h"
#include "output/udp_sender/brodcast_thread.h"

#ifndef ZENTRIO_STREAMS_DIR
#define ZENTRIO_STREAMS_DIR ""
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

// CPU seconds of each named thread of this process, from /proc.
std::map<std::string, double> thread_cpu_seconds() {
    std::map<std::string, double> out;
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
        out[stat.substr(open + 1, close - open - 1)] += (utime + stime) / tick;
    }
    return out;
}

// "VmRSS" or "VmHWM" of this process in MiB.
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

}  // namespace

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    int seconds = 60;
    double rate = 100e6;
    std::string capture = ZENTRIO_STREAMS_DIR "/tsduck/test-026.ts";
    QString shots;
    bool impaired = false, forward = false, no_tv = false, show_tv = false;
    int rss_every = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        if (k == "--impaired" || k == "--forward" || k == "--no-tv" || k == "--tv") {
            (k == "--impaired"  ? impaired
             : k == "--forward" ? forward
             : k == "--no-tv"   ? no_tv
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
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds N] [--rate bps] [--capture file.ts] [--shots dir]"
                         " [--impaired] [--rss-every S] [--forward] [--no-tv] [--tv]\n",
                         argv[0]);
            return 2;
        }
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString fast = dir.filePath(QStringLiteral("fast.ts"));
    std::string error;
    if (!write_faster_capture(capture, fast.toStdString(), rate, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const QString plan = dir.filePath(QStringLiteral("plan.ini"));
    write_text(plan,
               "[Fast]\nName = Fast transponder (DVB-S2)\nStandard = DVB-S2\n"
               "Frequency = 1200000\nSymbolRate = 45000000\nConstellation = 16APSK\n"
               "CodeRate = 9/10\nCN = 20\nLockTime = 100\nStream = " +
                   fast.toStdString() + "\n" +
                   (impaired ? "Impairment1 = lock_loss 20 0.6 every 60\n"
                               "Impairment2 = transport_error 35 2 every 60 value 40\n"
                               "Impairment3 = continuity_error 40 10 every 60 value 20\n"
                               "Impairment4 = pcr_jitter 52 5 every 60 value 800\n"
                             : ""));
    const QString list = dir.filePath(QStringLiteral("list.ini"));
    write_text(list,
               "[Configuration]\nCount=1\n[Channel_1]\nName=Fast transponder\n"
               "Standard=DVB-S2\nFrequency=1200.000 MHz\nB_S=45.00 Mbps\nRSSI=-40 dBm\n"
               "SSI=100 %\nSQI=100 %\nFlags=HL\n");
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
    install_receiver_hooks(f, *rig, {&prompter, {}, 50});
    const ReceiverStartup start = rig->startup();
    ReceiverChoices& codes = f.controller().choices();
    codes.usb_status = start.open_receiver();
    codes.frontend_status = start.init_front_end();
    if (codes.frontend_status == 0) start.start_front_end();
    f.resize(1920, 1080);
    f.show();
    f.arm_start_timer();

    // The main thread's stalls: gaps between the ticks of a 1 ms timer.
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1, longest = 0, longest_at = 0, measured_from = -1;
    int over_50ms = 0;
    double cpu_at_start = 0;
    std::map<std::string, double> threads_at_start;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measured_from >= 0 && last >= 0) {
            const qint64 gap = now - last;
            if (gap > 50'000'000) ++over_50ms;
            if (gap > longest) {
                longest = gap;
                longest_at = now - measured_from;
            }
        }
        last = now;
    });
    tick.start();
    // The configuration window, pictured once while it is up.
    QTimer config_shot;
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
    QElapsedTimer closing;
    QTimer watch;
    watch.setInterval(100);
    int exit_code = 0;
    qint64 next_rss_s = rss_every;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const bool flowing = f.running() && f.session().state().values.usb_rate.load() > 0;
        if (measured_from < 0) {
            if (flowing) {
                measured_from = clock.nsecsElapsed();
                if (no_tv) f.tv_page()->run_stopped();
                if (show_tv)
                    f.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(5);
                if (forward) start_forwarding();
                cpu_at_start = cpu_seconds();
                threads_at_start = thread_cpu_seconds();
                f.session().state().etr_counters.reset();
            } else if (clock.elapsed() > 30'000) {
                std::fprintf(stderr, "no stream after 30 s\n");
                exit_code = 1;
                app.quit();
            }
            return;
        }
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
        uint64_t forwarded = 0, forward_errors = 0;
        if (auto* sender =
                dynamic_cast<TBrodcastThread*>(f.controller().worker(WorkerRole::UdpSender))) {
            forwarded = sender->loop().counters().forward_blocks.load();
            forward_errors = sender->loop().counters().forward_errors.load();
        }
        if (TStreamForm* m = f.stream_form()) m->StopBtnClick();
        if (far_end) {
            far_end->finish();
            if (auto* sender =
                    dynamic_cast<TBrodcastThread*>(f.controller().worker(WorkerRole::UdpSender)))
                forwarded = sender->loop().counters().forward_blocks.load();
        }
        const double cpu = cpu_seconds() - cpu_at_start;
        const auto thread_cpu = thread_cpu_seconds();
        if (!shots.isEmpty()) {
            auto* pages_box = f.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            const std::pair<int, const char*> pages[] = {
                {0, "rf"}, {1, "bitrate"}, {2, "service"}, {3, "pcr"}, {5, "tv"}};
            for (const auto& [index, name] : pages) {
                pages_box->setCurrentIndex(index);
                // The TV page draws what is due over a few frames.
                QElapsedTimer settle;
                settle.start();
                while (settle.elapsed() < (index == 5 ? 1500 : 50)) QApplication::processEvents();
                f.grab().save(shots +
                              QStringLiteral("/zentrio-%1-page.png").arg(QLatin1String(name)));
            }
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
                    m->grab().save(
                        shots +
                        QStringLiteral("/zentrio-streaming-%1.png").arg(QLatin1String(name)));
                    delete m;
                }
            }
        }
        const auto& v = f.session().state().values;
        const long long cc = f.session().state().etr_counters.get(Etr::ContinuityCountError);
        std::printf("run:            %d s at %.1f Mbit/s asked\n", seconds, rate / 1e6);
        std::printf("usb_rate:       %.2f Mbit/s (max %.2f)\n", v.usb_rate.load() / 1e6,
                    v.usb_rate_max.load() / 1e6);
        std::printf("pcr_ts_rate:    %.2f Mbit/s\n", v.pcr_ts_rate.load() / 1e6);
        std::printf("analysed:       %.1f MB\n", double(v.analysed_bytes.load()) / 1e6);
        std::printf("continuity:     %lld errors (lost packets)\n", cc);
        std::printf(
            "transport err:  %lld\n",
            static_cast<long long>(f.session().state().etr_counters.get(Etr::TransportError)));
        if (auto* e = rig->emulated_receiver())
            std::printf("receiver FIFO:  %llu packets lost (no read in flight)\n",
                        static_cast<unsigned long long>(e->device().dropped_packets()));
        // Where continuity broke: "PID;CC;expected;found;afc;store position".
        int shown_cc = 0;
        for (const std::string& line : f.session().state().log_list.snapshot())
            if (line.find(";CC;") != std::string::npos && shown_cc++ < 10)
                std::printf("  %s\n", line.c_str());
        std::printf("longest stall:  %.1f ms (main thread, 1 ms timer), at %.1f s; %d over 50 ms\n",
                    double(longest) / 1e6, double(longest_at) / 1e9, over_50ms);
        std::printf("cpu time:       %.1f s in %d s (%.0f %% of one core)\n", cpu, seconds,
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
        for (const auto& [name, secs] : thread_cpu) {
            const double used = secs - threads_at_start[name];
            const bool output_thread = name.rfind("tv_", 0) == 0 || name == "udp_sender";
            if (used >= 0.05 * seconds || output_thread)
                std::printf("  %-16s %.1f s (%.0f %% of one core)\n", name.c_str(), used,
                            100 * used / seconds);
        }
        std::printf("resident:       %.0f MiB now, %.0f MiB peak\n", memory_mib("VmRSS"),
                    memory_mib("VmHWM"));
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
