#pragma once
// The main window on the emulated receiver, started as a user starts it: the
// splash step, then a channel added and played in the configuration window
// that the start tick opens. The prompter answers that window.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/receiver/receiver_hooks.h"
#include "app/receiver/receiver_rig.h"
#include "app/startup/main_form.h"
#include "app/startup/splash_form.h"
#include "frontend/configurations/config_form.h"

namespace zentrio::test {

// The receiver's waits, kept short so that a test never sleeps long.
inline void short_sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
}

// A loopback UDP port free now, for the TV feed of one window: test
// programs running side by side must not share the fixed one.
inline uint16_t free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

struct PlayingWindow {
    std::unique_ptr<ReceiverRig> rig;  // outlives the window's workers
    std::unique_ptr<TMainForm> form;
    QStringList shown;  // the window's messages
    int windows = 0;    // configuration windows answered

    // Generous: on a loaded two-core machine the start tick, the
    // configuration window and PLAY once took more than 8 s.
    static constexpr int kStartMs = 30'000;

    bool start(const QTemporaryDir& dir, const std::string& plan,
               frontend::ConfigPrompter& prompter,
               const std::function<void(MainFormOptions&)>& tune = {}) {
        MainFormOptions o;
        o.store_size = size_t{64} << 20;
        o.user_folder = dir.path().toStdString();
        o.config_home = dir.filePath(QStringLiteral("config")).toStdString();
        o.play_settle_ms = 0;
        if (const uint16_t port = free_loopback_port()) o.tv_port = port;
        if (tune) tune(o);
        WindowHooks hooks;
        hooks.message = [this](const QString& text, const QString&) { shown << text; };
        form = std::make_unique<TMainForm>(o, hooks);
        TMainForm& f = *form;
        std::string error;
        rig = ReceiverRig::create({true, plan}, f.session().state().log_list, &error,
                                  {short_sleep, {}});
        if (!rig) {
            qWarning("%s", error.c_str());
            return false;
        }
        install_receiver_hooks(f, *rig, {&prompter, short_sleep});
        {
            TSplashForm splash(nullptr, false);
            const auto step = splash.Timer1Timer(rig->startup(), {});
            if (step.usb_status != 0 || step.frontend_status != 0) {
                qWarning("receiver start-up: usb %d, front end %d", step.usb_status,
                         step.frontend_status);
                return false;
            }
            f.controller().choices().usb_status = step.usb_status;
            f.controller().choices().frontend_status = step.frontend_status;
        }
        drive_configuration_window();
        // Wide enough for the RF views beside the boxes (on a large screen).
        f.resize(1600, 1000);
        f.show();
        f.arm_start_timer();
        return QTest::qWaitFor([&f] { return f.running(); }, kStartMs);
    }

    // The next configuration window: one channel added at the prompter's
    // frequency, chosen and played.
    void drive_configuration_window() {
        auto* driver = new QTimer(form.get());
        driver->setInterval(20);
        QObject::connect(driver, &QTimer::timeout, [this, driver] {
            auto* w = qobject_cast<frontend::TConfigForm*>(QApplication::activeModalWidget());
            if (w == nullptr || !w->isVisible()) return;
            driver->stop();
            driver->deleteLater();
            ++windows;
            w->AddButtonClick();
            w->ConfigsListView->setCurrentItem(w->ConfigsListView->topLevelItem(0));
            w->ConfigsListViewSelectItem();
            w->PlayButtonClick();
        });
        driver->start();
    }

    void finish() {
        form->StopSpeedBtnClick();
        form->close();
        form.reset();
    }
};

}  // namespace zentrio::test
