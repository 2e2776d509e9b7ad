#pragma once
// The start-up splash, which also serves as the About box.
#include <QDialog>

#include "app/startup/receiver_startup.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zentrio {

class TSplashForm : public QDialog {
    Q_OBJECT
public:
    TSplashForm(QWidget* owner, bool about_mode);

    bool about_mode() const { return about_mode_; }
    QProgressBar* ProgressBar1;
    QLabel* Label1;  // "Software Version: x.y.z.19"
    QLabel* LoadingLabel;
    QPushButton* CloseBitBtn;

    // The start-up step: progress to 25, then the receiver's first contact.
    // Returns false when the program must end (bridge not loaded).
    struct StepResult {
        bool keep_running = true;
        int usb_status = -1;
        int frontend_status = -1;
    };
    StepResult Timer1Timer(const ReceiverStartup& receiver, StepResult current);
    // Steps of 7 up to 100, sleeping `step_ms` between them.
    void run_progress_loop(int step_ms = 100);
    int progress_steps() const { return progress_steps_; }

    static constexpr const char* kDesignCaption = "Software Version:";

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool about_mode_;
    QList<QLabel*> contact_labels_;
    QLabel* web_label_ = nullptr;
    QLabel* mail_label_ = nullptr;
    QPixmap picture_;
    int progress_steps_ = 0;
};

}  // namespace zentrio
