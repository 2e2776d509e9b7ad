// zentrio: the desktop analyser.
#include <QMessageBox>
#include <cstdlib>
#include <exception>

#include "app/receiver/receiver_hooks.h"
#include "app/receiver/receiver_rig.h"
#include "app/startup/demo_seed.h"
#include "app/startup/main_form.h"
#include "app/startup/single_instance.h"
#include "app/startup/splash_form.h"
#include "app/startup/zentrio_application.h"

namespace {

using namespace zentrio;

// The emulated receiver when one is asked for and its plan loads, else
// the USB receiver.
std::unique_ptr<ReceiverRig> make_receiver(TMainForm& form) {
    std::string error;
    const auto choice =
        parse_receiver_choice(receiver_choice_text(form.settings().receiver), &error);
    // Demodulator firmware patches, when the user has one.
    ReceiverRigOptions options;
    options.firmware_folder = form.user_folder() + "/firmware";
    std::unique_ptr<ReceiverRig> rig;
    if (choice)
        rig = ReceiverRig::create(*choice, form.session().state().log_list, &error, options);
    if (!rig) {
        QMessageBox::warning(nullptr, QString::fromLatin1(kApplicationTitle),
                             QString::fromStdString(error));
        rig =
            ReceiverRig::create(ReceiverChoice{}, form.session().state().log_list, &error, options);
    }
    return rig;
}

int run(ZentrioApplication& app) {
    auto splash = std::make_unique<TSplashForm>(nullptr, false);
    splash->show();
    QApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));

    // Declared first, so it outlives the window whose workers read from it.
    std::unique_ptr<ReceiverRig> rig;
    TMainForm form;
    if (!form.constructed()) return 1;
    if (const char* list = std::getenv(kSeedListVariable)) {
        std::string error;
        (void)seed_configuration_settings(form.user_folder(), list, &error);
        if (!error.empty()) form.add_log_line(error);
    }
    rig = make_receiver(form);
    install_receiver_hooks(form, *rig);

    splash->repaint();
    const TSplashForm::StepResult step = splash->Timer1Timer(rig->startup(), {});
    form.controller().choices().usb_status = step.usb_status;
    form.controller().choices().frontend_status = step.frontend_status;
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
        return run(app);
    } catch (const std::exception& e) {
        zentrio::show_exception(e.what());
    } catch (...) {
        zentrio::show_exception("");
    }
    return 1;
}
