// The stream outputs in the whole program on the emulated receiver: the TV
// page playing the demo programme and switching programmes of a multiplex,
// and the streaming manager forwarding, recording and starting a player.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <fstream>
#include <thread>

#include "analysis/etr/etr_lists_widget.h"
#include "app/receiver/receiver_hooks.h"
#include "app/receiver/receiver_rig.h"
#include "app/startup/main_form.h"
#include "app/startup/splash_form.h"
#include "frontend/configurations/config_form.h"
#include "frontend/configurations/lock_dialog.h"
#include "output/streaming/stream_form.h"
#include "output/tv/tv_page.h"
#include "output/tv/video_panel.h"
#include "output/udp_sender/brodcast_thread.h"
#include "tests/app/playing_window.h"
#include "tests/app/window_parts.h"

using namespace zentrio;
using zentrio::test::part;

namespace {

constexpr const char* kDemoPlan = ZENTRIO_SOURCE_DIR "/demo/demo-plan.ini";
// Long enough for a busy two-core machine; only a fault waits this long.
constexpr int kPlayMs = 30'000;

// Answers the configuration window by choosing the plan's channel at a frequency.
class ChannelPrompter final : public frontend::ConfigPrompter {
  public:
    explicit ChannelPrompter(double mhz, int standard) : mhz_(mhz), standard_(standard) {}
    void message(const std::string&) override {}
    bool confirm(const std::string&) override { return false; }
    std::optional<std::string> input(const std::string&, const std::string&,
                                     const std::string&) override {
        return std::string("outputs test");
    }
    std::optional<std::string> open_file(const frontend::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> save_file(const frontend::FileDialogRequest&) override {
        return std::nullopt;
    }
    bool enter_configuration(frontend::LockDialog& d) override {
        d.select_standard(standard_);
        d.set_frequency(mhz_);  // the standard's default bandwidth: 8 MHz
        return true;
    }

  private:
    double mhz_;
    int standard_;
};

// The window playing one channel of the demo plan, as a user starts it.
struct OutputsWindow : test::PlayingWindow {
    std::unique_ptr<ChannelPrompter> prompter;

    bool start(const QTemporaryDir& dir, double mhz, int standard) {
        prompter = std::make_unique<ChannelPrompter>(mhz, standard);
        return PlayingWindow::start(dir, kDemoPlan, *prompter);
    }
};

// A loopback socket that takes every datagram on a thread of its own.
class FarEnd {
  public:
    FarEnd() {
        const int buffer = 32 * 1024 * 1024;
        (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            uint8_t d[2048];
            while (!done_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                const ssize_t n = ::recv(fd_, d, sizeof d, 0);
                if (n <= 0) continue;
                std::lock_guard guard(mutex_);
                bytes_.insert(bytes_.end(), d, d + n);
                ++datagrams_;
            }
        });
    }
    ~FarEnd() {
        done_ = true;
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }
    size_t datagrams() {
        std::lock_guard guard(mutex_);
        return datagrams_;
    }
    std::vector<uint8_t> bytes() {
        std::lock_guard guard(mutex_);
        return bytes_;
    }

  private:
    int fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    uint16_t port_ = 0;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::vector<uint8_t> bytes_;
    size_t datagrams_ = 0;
    std::thread thread_;
};

// Share of an image's pixels that pass a colour test, on a coarse grid.
double share_of(const QImage& image, bool (*test)(QRgb)) {
    int hits = 0, all = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4, ++all) hits += test(image.pixel(x, y)) ? 1 : 0;
    return all == 0 ? 0.0 : double(hits) / all;
}
// The mid grey of a picture decoded without its reference frames.
bool is_grey(QRgb c) {
    return std::abs(qRed(c) - 128) < 24 && std::abs(qGreen(c) - 128) < 24 &&
           std::abs(qBlue(c) - 128) < 24;
}
// The deep blue around the HEVC programme's test card.
bool is_card_blue(QRgb c) {
    return qBlue(c) > 110 && qRed(c) < 60 && qGreen(c) < 60;
}

// Continuity breaks of payload packets, over whole packets that all begin with 0x47.
int continuity_breaks(const std::vector<uint8_t>& s, bool* synced) {
    int last[8192];
    std::fill(std::begin(last), std::end(last), -1);
    int breaks = 0;
    *synced = s.size() % 188 == 0;
    for (size_t at = 0; at + 188 <= s.size(); at += 188) {
        const uint8_t* p = &s[at];
        if (p[0] != 0x47) *synced = false;
        const int pid = (p[1] & 0x1F) << 8 | p[2];
        if (pid == 0x1FFF || !(p[3] & 0x10)) continue;
        const int cc = p[3] & 0x0F;
        if (last[pid] >= 0 && cc != ((last[pid] + 1) & 0x0F) && cc != last[pid]) ++breaks;
        last[pid] = cc;
    }
    return breaks;
}

std::string read_text(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

}  // namespace

class OutputsRunTest : public QObject {
    Q_OBJECT

  private slots:
    void tv_page_plays_the_demo_programme_and_the_streaming_manager_works() {
        if (!QFileInfo::exists(
                QStringLiteral(ZENTRIO_SOURCE_DIR "/demo/streams/demo-programme.ts")))
            QSKIP("no demo programme: scripts/make-demo-stream.sh makes it");
        QTemporaryDir dir;
        // The external player: a stand-in that notes its arguments and its end.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        const QString player = dir.filePath(QStringLiteral("bin/vlc"));
        const QString player_log = dir.filePath(QStringLiteral("player.log"));
        {
            std::ofstream s(player.toStdString());
            s << "#!/bin/sh\n"
                 "trap 'echo ended >> \""
              << player_log.toStdString()
              << "\"; exit 0' TERM\n"
                 "for a in \"$@\"; do echo \"arg:$a\" >> \""
              << player_log.toStdString()
              << "\"; done\n"
                 "echo started >> \""
              << player_log.toStdString()
              << "\"\n"
                 "while :; do sleep 0.05; done\n";
        }
        QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            std::ofstream s(dir.filePath(QStringLiteral("Settings.ini")).toStdString());
            s << "[Streaming]\nVLC_Path=" << player.toStdString() << "\nVLC_Options=--x\n";
        }
        OutputsWindow live;
        QVERIFY(live.start(dir, 482.0, 1));  // T2-Programme, DVB-T2
        TMainForm& f = *live.form;
        TvPage& tv = *f.tv_page();
        part<QTabWidget>(f, "PageControl1")->setCurrentWidget(&tv);

        // The moving picture within seconds of PLAY, and sound decoded.
        QTRY_VERIFY_WITH_TIMEOUT(tv.player() && tv.video_panel->has_picture(), kPlayMs);
        const uint64_t shown = tv.player()->counters().frames_shown.load();
        QTRY_VERIFY_WITH_TIMEOUT(tv.player()->counters().frames_shown.load() > shown + 25, kPlayMs);
        QTRY_VERIFY_WITH_TIMEOUT(tv.player()->counters().audio_frames.load() > 48000, kPlayMs);
        QVERIFY(tv.video_panel->caption().isEmpty());
        QCOMPARE(tv.ProgramsAdvCBox->count(), 1);
        const QString memo = part<QPlainTextEdit>(f, "Memo1")->toPlainText();
        QVERIFY2(memo.contains(QStringLiteral("Number VideoStream=1")), qPrintable(memo));
        f.grab().save(QStringLiteral(ZENTRIO_BINARY_DIR "/zentrio-tv-page.png"));
        // Pause and play again.
        tv.TVPauseSpeedBtnClick();
        QVERIFY(tv.player()->paused());
        tv.TVPauseSpeedBtnClick();
        QVERIFY(!tv.player()->paused());
        // Full screen by a double click: the picture covers the monitor and
        // goes on playing; ESC brings it back into the page.
        VideoPanel* panel = tv.video_panel;
        QTest::mouseDClick(panel, Qt::LeftButton);
        QVERIFY(tv.full_screen());
        QVERIFY(tv.FullScrCheckBox->isChecked());
        QVERIFY(panel->isWindow());
        QTRY_COMPARE(panel->geometry(), f.screen()->geometry());
        const uint64_t shown_before = tv.player()->counters().frames_shown.load();
        QTRY_VERIFY_WITH_TIMEOUT(tv.player()->counters().frames_shown.load() > shown_before + 10,
                                 kPlayMs);
        QTest::keyClick(panel, Qt::Key_Escape);
        QVERIFY(!tv.full_screen());
        QVERIFY(!tv.FullScrCheckBox->isChecked());
        QVERIFY(!panel->isWindow());
        QCOMPARE(panel->parentWidget(), &tv);
        QTRY_VERIFY(panel->isVisible());
        QVERIFY(panel->geometry().bottom() < tv.FullScrCheckBox->mapTo(&tv, QPoint(0, 0)).y());

        // IP forwarding to a loopback socket of the test: every block, in order.
        FarEnd far_end;
        QVERIFY(far_end.port() != 0);
        QVERIFY(part<QPushButton>(f, "ForwardSpeedBtn")->isEnabled());
        part<QPushButton>(f, "ForwardSpeedBtn")->click();
        TStreamForm* m = f.stream_form();
        QVERIFY(m);
        QCOMPARE(m->windowTitle(),
                 QString::fromLatin1(streaming_caption(StreamingMode::IpForwarding)));
        QVERIFY(!part<QPushButton>(f, "RecordSpeedBtn")->isEnabled());
        const int lo = m->AdaptersAdvCBox->findText(QStringLiteral("127.0.0.1"), Qt::MatchContains);
        QVERIFY(lo >= 0);
        m->AdaptersAdvCBox->setCurrentIndex(lo);
        m->AdvIPEdit1->setText(QStringLiteral("127.0.0.1"));
        m->LanLabEdit->setText(QString::number(far_end.port()));
        QVERIFY(m->PlaySpeedBtn->isEnabled());
        m->PlayBtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(far_end.datagrams() > 2000, kPlayMs);
        m->StopBtnClick();
        auto* sender = dynamic_cast<TBrodcastThread*>(f.controller().worker(WorkerRole::UdpSender));
        QVERIFY(sender);
        const uint64_t sent = sender->loop().counters().forward_blocks.load();
        QTRY_COMPARE_WITH_TIMEOUT(uint64_t(far_end.datagrams()), sent, 5000);
        // The sender adds no break of its own: any break forwarded is one the
        // analysis counted in the input (the receiver's FIFO overflows when a
        // loaded machine keeps the reader off the CPU).
        bool synced = false;
        const int breaks = continuity_breaks(far_end.bytes(), &synced);
        QVERIFY(synced);
        auto* etr = part<EtrListsWidget>(f, "EtrLists");
        QTRY_VERIFY2_WITH_TIMEOUT(etr->count_text(0, 4).toInt() >= breaks,
                                  qPrintable(QStringLiteral("%1 breaks forwarded, %2 counted")
                                                 .arg(breaks)
                                                 .arg(etr->count_text(0, 4))),
                                  5000);
        m->close();
        QTRY_VERIFY(f.stream_form() == nullptr);
        QVERIFY(part<QPushButton>(f, "RecordSpeedBtn")->isEnabled());

        // Recording with a size limit: it stops by itself on a packet boundary.
        const QString file = dir.filePath(QStringLiteral("rec.ts"));
        f.open_streaming(StreamingMode::Recording);
        m = f.stream_form();
        QVERIFY(m);
        m->FileAdvEditBtn->setText(file);
        m->FileSizeCBox->setChecked(true);
        m->FileSizeEdit->setText(QStringLiteral("1"));
        m->PlayBtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(!m->StopSpeedBtn->isEnabled(), kPlayMs);
        QVERIFY(m->PlaySpeedBtn->isEnabled());
        const qint64 size = QFileInfo(file).size();
        QVERIFY2(size > 900'000 && size <= 1'048'576 && size % 188 == 0,
                 qPrintable(QString::number(size)));
        QByteArray head;
        {
            QFile rec(file);
            QVERIFY(rec.open(QIODevice::ReadOnly));
            head = rec.readAll();
        }
        std::vector<uint8_t> recorded(head.begin(), head.end());
        QCOMPARE(continuity_breaks(recorded, &synced), 0);
        QVERIFY(synced);
        m->close();
        QTRY_VERIFY(f.stream_form() == nullptr);

        // Local streaming: the player from the settings, with its arguments
        // as a list, ended with the window.
        f.open_streaming(StreamingMode::LocalStreaming);
        m = f.stream_form();
        QVERIFY(m);
        m->PortLabEdit->setText(QStringLiteral("5004"));
        m->PlayBtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(read_text(player_log).find("started") != std::string::npos, 10000);
        QCOMPARE(read_text(player_log),
                 std::string("arg:-vvv\narg:udp://@127.0.0.1:5004\narg:--x\nstarted\n"));
        m->close();
        QTRY_VERIFY_WITH_TIMEOUT(read_text(player_log).find("ended") != std::string::npos, 10000);

        // STOP stops the player; the page stays whole.
        f.StopSpeedBtnClick();
        QVERIFY(!tv.player() || !tv.player()->playing());
        live.finish();
    }

    void programmes_of_a_multiplex_are_switched() {
        if (!QFileInfo::exists(QStringLiteral(ZENTRIO_STREAMS_DIR "/tsduck/test-108.ts")))
            QSKIP("no captures folder at " ZENTRIO_STREAMS_DIR);
        QTemporaryDir dir;
        OutputsWindow live;
        QVERIFY(live.start(dir, 474.166, 1));  // T2-Multiplex
        TMainForm& f = *live.form;
        TvPage& tv = *f.tv_page();
        part<QTabWidget>(f, "PageControl1")->setCurrentWidget(&tv);
        QTRY_VERIFY_WITH_TIMEOUT(tv.ProgramsAdvCBox->count() >= 3, kPlayMs);
        // A choice made as soon as the services are listed, before the
        // player has described the feed, is kept when it does.
        tv.TVFirstSpeedBtnClick();
        const QString early = tv.ProgramsAdvCBox->currentText();
        QTRY_VERIFY_WITH_TIMEOUT(tv.feed_described(), kPlayMs);
        // The list now follows the player's order; the choice is the same.
        QCOMPARE(tv.ProgramsAdvCBox->currentText(), early);
        // Each programme chosen becomes the player's: its first video stream.
        QSet<int> programmes;
        tv.TVFirstSpeedBtnClick();
        for (int i = 0; i < tv.ProgramsAdvCBox->count(); ++i) {
            if (i > 0) tv.TVNextSpeedBtnClick();
            QCOMPARE(tv.ProgramsAdvCBox->currentIndex(), i);
            const QString entry = tv.ProgramsAdvCBox->currentText();
            const int number = entry.section(QLatin1Char(','), 1).chopped(1).trimmed().toInt();
            // A programme whose PMT the player has yet to see is played once it
            // has; one it never describes stays unplayed.
            if (QTest::qWaitFor([&] { return tv.current_program() == number; }, 5000))
                programmes.insert(number);
            QTest::qWait(300);
        }
        // Every programme listed is played, radio and HEVC ones included.
        QVERIFY2(programmes.size() == tv.ProgramsAdvCBox->count(),
                 qPrintable(QString::number(programmes.size())));
        tv.TVLastSpeedBtnClick();
        QCOMPARE(tv.ProgramsAdvCBox->currentIndex(), tv.ProgramsAdvCBox->count() - 1);
        // The HEVC programme's test card shows its blue border, and never the
        // grey pictures of a decoder started between two key frames.
        const int hevc = tv.ProgramsAdvCBox->findText(QStringLiteral("HEVC"), Qt::MatchContains);
        QVERIFY(hevc >= 0);
        tv.ProgramsAdvCBox->setCurrentIndex(hevc);
        tv.ProgramsAdvCBoxChange();
        auto* panel = tv.findChild<VideoPanel*>();
        QVERIFY(panel);
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const QImage shown = panel->grab().toImage();
            QVERIFY2(share_of(shown, is_grey) < 0.5, "a grey picture was shown");
            if (share_of(shown, is_card_blue) > 0.1) break;
            QVERIFY2(waited.elapsed() < kPlayMs, "the test card never showed");
            QTest::qWait(40);
        }
        f.grab().save(QStringLiteral(ZENTRIO_BINARY_DIR "/zentrio-tv-multiplex.png"));
        // A window destroyed with its streaming window still open (as when a
        // test fails midway) takes that window down first.
        f.open_streaming(StreamingMode::Recording);
        QVERIFY(f.stream_form());
        live.form.reset();
    }
};

QTEST_MAIN(OutputsRunTest)
#include "outputs_run_test.moc"
