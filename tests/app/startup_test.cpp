// Single instance, version text, the splash and the Qt main-thread caller.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "app/acquisition/run_log_lines.h"
#include "app/startup/qt_main_thread_caller.h"
#include "app/startup/single_instance.h"
#include "app/startup/splash_form.h"
#include "app/startup/version.h"
#include "app/widgets/brand_art.h"

using namespace zentrio;

// Each private slot runs as one Qt test case, in the order declared, and QTEST_MAIN at the end
// builds the application object these widgets and the event pumping need.
class StartupTest : public QObject {
    Q_OBJECT

  private slots:
    void second_instance_is_refused() {
        QTemporaryDir dir;
        // The first guard is held in a unique_ptr so that its life can end partway through the
        // test, before the third guard tries the same directory.
        auto first = std::make_unique<SingleInstanceGuard>(dir.path());
        QVERIFY(first->acquire());
        SingleInstanceGuard second(dir.path());
        // While the first guard holds the lock, a second guard on the same directory must fail to
        // acquire it.
        QVERIFY(!second.acquire());
        QCOMPARE(QString::fromLatin1(kSecondCopyText),
                 QStringLiteral("Another copy of Zentrio has been launched."));
        QCOMPARE(QString::fromLatin1(kSecondCopyCaption), QStringLiteral("Sorry!"));
        first.reset();  // the lock goes with its holder
        SingleInstanceGuard third(dir.path());
        QVERIFY(third.acquire());
    }

    void lock_of_a_dead_copy_is_taken_over() {
        QTemporaryDir dir;
        SingleInstanceGuard guard(dir.path());
        QFile stale(guard.lock_path());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // The lock file is written as the guard reads it: a process ID line, a name line and this
        // machine's host name. The test relies on 999999 not being a live process ID, so the guard
        // treats the lock as stale and takes it over.
        stale.write("999999\nzentrio\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        stale.close();
        QVERIFY(guard.acquire());
    }

    void version_text_keeps_the_fixed_build() {
        // Only the first three parts come from the arguments; the fourth part stays 19 for any
        // arguments.
        QCOMPARE(version_text(1, 0, 0), std::string("1.0.0.19"));
        QCOMPARE(version_text(2, 3, 4), std::string("2.3.4.19"));
    }

    void configuration_lines() {
        // The caption depends on where the unit is: "8 MHz" ends in MHz and gets Bandwidth. "MHz
        // 8" has MHz only at its start and falls through to Symbol Rate, like the Mbps value.
        QCOMPARE(configuration_band_caption("8 MHz"), std::string(", Bandwidth: "));
        QCOMPARE(configuration_band_caption("27.50 Mbps"), std::string(", Symbol Rate: "));
        QCOMPARE(configuration_band_caption("MHz 8"), std::string(", Symbol Rate: "));
        const auto lines = configuration_start_lines("12/03/2023 14:05:09", "Channel 3", "DVB-T2",
                                                     "626.000 MHz", "8 MHz");
        QCOMPARE(lines.size(), size_t{4});
        QCOMPARE(lines[1], std::string("12/03/2023 14:05:09 Starting configuration: Channel 3"));
        QCOMPARE(lines[2],
                 std::string("Standard: DVB-T2, Frequency: 626.000 MHz, Bandwidth: 8 MHz"));
    }

    void splash_progress_runs_from_25_in_eleven_steps() {
        // With false as the second argument the form is the startup splash with a progress bar;
        // with true (below) it is the about box, with a close button and no bar.
        TSplashForm splash(nullptr, false);
        QCOMPARE(splash.size(), QSize(448, 328));
        QCOMPARE(splash.Label1->text(), QStringLiteral("Software Version: ") +
                                            QString::fromStdString(program_version_text()));
        splash.show();
        QCOMPARE(splash.ProgressBar1->value(), 25);
        // A ReceiverStartup with no callbacks set still lets the timer step keep running, and the
        // step reports usb_status as -1.
        const auto step = splash.Timer1Timer(ReceiverStartup{}, {});
        QVERIFY(step.keep_running);
        QCOMPARE(step.usb_status, -1);
        // The loop takes the bar from its starting 25 to 100 and counts 11 steps on the way.
        splash.run_progress_loop(0);
        QCOMPARE(splash.ProgressBar1->value(), 100);
        QCOMPARE(splash.progress_steps(), 11);
        TSplashForm about(nullptr, true);
        QVERIFY(about.ProgressBar1->isHidden());
        QVERIFY(!about.CloseBitBtn->isHidden());
        // No text or button of either window lies on the artwork or on another.
        for (TSplashForm* form : {&splash, &about}) {
            form->show();
            // Both forms are shown first, so that isVisibleTo below reflects each form's real
            // mode.
            const auto art = splash_art_rects(form->size(), form->about_mode());
            QList<std::pair<QString, QRect>> shown;  // a label's text, not its box
            for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!w->isVisibleTo(form)) continue;
                QRect r = w->geometry();
                QString name = w->objectName();
                if (auto* l = qobject_cast<QLabel*>(w)) {
                    // A label's box can be wider than its text. Cutting the rectangle to the
                    // text's advance width tests only the pixels the text covers, and the failure
                    // message names the text instead of the object.
                    r.setWidth(l->fontMetrics().horizontalAdvance(l->text()));
                    name = l->text();
                }
                shown.append({name, r});
            }
            // Each widget is tested against every art rectangle and against each later widget, so
            // each pair is compared once.
            for (qsizetype i = 0; i < shown.size(); ++i) {
                for (const QRect& a : art)
                    QVERIFY2(!shown[i].second.intersects(a), qPrintable(shown[i].first));
                for (qsizetype j = i + 1; j < shown.size(); ++j)
                    QVERIFY2(!shown[i].second.intersects(shown[j].second),
                             qPrintable(shown[i].first + " / " + shown[j].first));
            }
        }
    }

    void splash_step_records_the_receiver_codes() {
        TSplashForm splash(nullptr, false);
        ReceiverStartup r;
        int started = 0;
        // Opening and front-end init both report 0; since no front end exists yet, the step goes
        // on to start one, and started counts how often it does.
        r.open_receiver = [] { return 0; };
        r.front_end_exists = [] { return false; };
        r.init_front_end = [] { return 0; };
        r.start_front_end = [&] { ++started; };
        const auto step = splash.Timer1Timer(r, {});
        QCOMPARE(step.usb_status, 0);
        QCOMPARE(step.frontend_status, 0);
        QCOMPARE(started, 1);
        // An init code of 5 is passed on as frontend_status, and start_front_end is not called
        // again.
        r.init_front_end = [] { return 5; };
        QCOMPARE(splash.Timer1Timer(r, {}).frontend_status, 5);
        QCOMPARE(started, 1);  // a failed init stops the step
    }

    void worker_calls_run_on_the_main_thread() {
        // The caller is built on the test's own thread, which is the main thread its calls are
        // sent to.
        QtMainThreadCaller caller;
        std::thread::id ran_on;
        std::atomic<bool> done{false};
        std::atomic<bool> result{false};
        std::thread worker([&] {
            // The worker's call runs only when the main thread handles its events. The test
            // therefore pumps them until the worker sets done; joining first would block the only
            // thread that can run the function.
            result = caller.call([&] { ran_on = std::this_thread::get_id(); });
            done = true;
        });
        pump_messages_until([&] { return done.load(); });
        worker.join();
        QVERIFY(result.load());
        QVERIFY(ran_on == std::this_thread::get_id());
        int inline_runs = 0;
        // A call made on the main thread itself runs the function at once and returns true, with
        // no event pumping.
        QVERIFY(caller.call([&] { ++inline_runs; }));
        QCOMPARE(inline_runs, 1);
    }

    void shutdown_lets_a_calling_worker_finish_and_refuses_later_calls() {
        QtMainThreadCaller caller;
        std::atomic<bool> stop{false};
        std::atomic<int> ran{0};
        std::atomic<int> refused{0};
        std::thread worker([&] {
            // On each pass a true result loops again at once. A false one counts a refusal and
            // sleeps 1 ms, so the worker does not spin while calls are refused.
            while (!stop) {
                if (caller.call([&] { ran.fetch_add(1); })) continue;
                refused.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // More than five completed calls show the worker is calling steadily when shutdown comes.
        pump_messages_until([&] { return ran.load() > 5; });
        caller.shutdown();  // must not deadlock with the worker mid-call
        const int after = ran.load();
        // QTRY_VERIFY keeps handling events until it times out, so a call pending at shutdown can
        // end and the worker can see a refusal.
        QTRY_VERIFY(refused.load() > 0);
        stop = true;
        worker.join();
        // The count taken right after shutdown returned has not moved, so no function ran after
        // shutdown.
        QCOMPARE(ran.load(), after);
    }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
