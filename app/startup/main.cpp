// zentrio: the desktop analyser.
#include <QMessageBox>
#include <exception>

#include "app/startup/main_form.h"
#include "app/startup/single_instance.h"
#include "app/startup/splash_form.h"
#include "app/startup/zentrio_application.h"

namespace {

int run(zentrio::ZentrioApplication& app) {
    using namespace zentrio;
    auto splash = std::make_unique<TSplashForm>(nullptr, false);
    splash->show();
    QApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));

    TMainForm form;
    if (!form.constructed()) return 1;

    splash->repaint();
    const TSplashForm::StepResult step = splash->Timer1Timer(ReceiverStartup{}, {});
    form.usb_status = step.usb_status;
    form.frontend_status = step.frontend_status;
    if (!step.keep_running) return 1;
    splash->run_progress_loop();
    splash->hide();
    splash.reset();

    form.showMaximized();
    // Armed only now: the start tick may start a run, which needs the
    // receiver the splash step has just opened.
    form.arm_start_timer();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    zentrio::ZentrioApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zentrio"));
    QApplication::setOrganizationName(QStringLiteral("Zentrio"));

    zentrio::SingleInstanceGuard guard;
    if (!guard.acquire()) {
        QApplication::beep();
        QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(zentrio::kSecondCopyCaption),
                        QString::fromLatin1(zentrio::kSecondCopyText), QMessageBox::Ok);
        box.exec();
        return 1;
    }
    try {
        run(app);
    } catch (const std::exception& e) {
        zentrio::show_exception(e.what());
    } catch (...) {
        zentrio::show_exception("");
    }
    return 0;
}
