/*
 * Builds the frameless 448x328 dialog used both as the start-up splash and as the About box. In
 * splash mode it shows the progress bar and the version, and hides the contact lines and OK
 * button. In About mode it hides the bar and makes the web and e-mail labels clickable through the
 * event filter. Timer1Timer makes the receiver's first contact through the ReceiverStartup hooks,
 * and run_progress_loop then fills the bar to 100.
 */
#include "app/startup/splash_form.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QUrl>

#include "app/startup/version.h"
#include "app/widgets/brand_art.h"

namespace zentrio {

namespace {

// One caption and value of the contact block, each drawn as its own label.
struct Contact {
    const char* caption;
    const char* text;
};
// The maker's contact block of the About box.
constexpr Contact kContacts[] = {
    {"Address:", "KIRO"},
    {"Tel./Fax:", "-"},
    {"Web:", "https://www.example.com"},
    {"E-mail:", "support@example.com"},
};

// Child label in 8-point Tahoma, white on a transparent background so the painted picture shows
// through behind it.
QLabel* white_label(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    QFont f(QStringLiteral("Tahoma"), 8);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return l;
}

}  // namespace

TSplashForm::TSplashForm(QWidget* owner, bool about_mode)
    : QDialog(owner), about_mode_(about_mode) {
    setObjectName(QStringLiteral("SplashForm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(448, 328);
    setCursor(Qt::ArrowCursor);
    // The size is already fixed here, so the picture matches the dialog; paintEvent draws it under
    // the children.
    picture_ = splash_picture(size(), about_mode_);

    LoadingLabel = white_label(this, QStringLiteral("Loading data..."));
    LoadingLabel->setGeometry(74, 262, 300, 16);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(74, 282, 300, 10);
    ProgressBar1->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #5a7fa8; background: #0a1e3a; }"
                       "QProgressBar::chunk { background: #5ab0ff; }"));
    // The text set here is replaced just below by the caption, a space and the version.
    Label1 = white_label(this, QString::fromLatin1(kDesignCaption));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(QString::fromLatin1(kDesignCaption) + QLatin1Char(' ') +
                    QString::fromStdString(program_version_text()));
    Label1->adjustSize();
    Label1->move(74, 300);

    // Contact lines start at y 150 and are 20 pixels apart: 150, 170, 190, 210.
    int y = 150;
    for (const Contact& c : kContacts) {
        QLabel* cap = white_label(this, QString::fromLatin1(c.caption));
        cap->setGeometry(40, y, 70, 16);
        QLabel* val = white_label(this, QString::fromLatin1(c.text));
        val->setGeometry(112, y, 300, 16);
        contact_labels_ << cap << val;
        // The web and mail labels are found by caption; About mode reads web_label_, so kContacts
        // must keep a "Web:" entry.
        if (QString::fromLatin1(c.caption) == QLatin1String("Web:")) web_label_ = val;
        if (QString::fromLatin1(c.caption) == QLatin1String("E-mail:")) mail_label_ = val;
        y += 20;
    }
    CloseBitBtn = new QPushButton(QStringLiteral("OK"), this);
    // 16 pixels in from the right and 14 up from the bottom: x 352, y 288.
    CloseBitBtn->setGeometry(448 - 96, 328 - 40, 80, 26);
    connect(CloseBitBtn, &QPushButton::clicked, this, &QDialog::accept);

    if (about_mode_) {
        ProgressBar1->hide();
        LoadingLabel->setText(QString::fromLatin1(kContacts[0].text));
        // The version under the web line, at the telephone label's left.
        Label1->move(112, web_label_->y() + web_label_->height() + 4 + 20);
        for (QLabel* l : {web_label_, mail_label_}) {
            l->installEventFilter(this);
            l->setCursor(Qt::PointingHandCursor);
        }
    } else {
        // Splash mode shows only the picture, the loading text, the bar and the version.
        for (QLabel* l : contact_labels_) l->hide();
        CloseBitBtn->hide();
    }
    // Centred on the primary screen's available area; with no screen the dialog keeps Qt's
    // placement.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TSplashForm::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
    QDialog::paintEvent(e);
}

void TSplashForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (about_mode_) return;
    // Centred only once the dialog is shown, using the width that adjustSize gave the label; About
    // mode keeps its fixed position.
    Label1->move((width() - Label1->width()) / 2, Label1->y());
    // The bar starts at a quarter of its range, 25 of 100.
    ProgressBar1->setValue(ProgressBar1->maximum() / 4);
    ProgressBar1->repaint();
}

bool TSplashForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        // The label's text is opened as a URL, and the e-mail text gets a mailto: prefix; the
        // event is still passed on to QDialog.
        if (watched == web_label_) QDesktopServices::openUrl(QUrl(web_label_->text()));
        if (watched == mail_label_)
            QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + mail_label_->text()));
    }
    return QDialog::eventFilter(watched, event);
}

TSplashForm::StepResult TSplashForm::Timer1Timer(const ReceiverStartup& receiver,
                                                 StepResult current) {
    ProgressBar1->setValue(25);
    // Repainting and handling events three times makes the bar visible before the hooks, which may
    // block.
    for (int i = 0; i < 3; ++i) {
        ProgressBar1->repaint();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // An empty hook counts as loaded; a failing one shows the error and clears keep_running, but
    // the later steps still run.
    if (receiver.load_bridge_library && !receiver.load_bridge_library()) {
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(),
                              QStringLiteral("Load resource DLL. Handle error!"));
        current.keep_running = false;
    }
    if (receiver.open_receiver) current.usb_status = receiver.open_receiver();
    // When a front end already exists, initialisation is skipped and frontend_status keeps the
    // value passed in.
    if (receiver.front_end_exists && receiver.front_end_exists()) return current;
    if (!receiver.init_front_end) return current;
    current.frontend_status = receiver.init_front_end();
    // Only a zero frontend_status goes on to start the front end.
    if (current.frontend_status != 0) return current;
    if (receiver.start_front_end) receiver.start_front_end();
    return current;
}

void TSplashForm::run_progress_loop(int step_ms) {
    // From 25 this takes 11 steps: 32, 39, up to 95, then 100 by the clamp. Each step sleeps
    // step_ms on the calling thread, and progress_steps_ adds up across calls.
    while (ProgressBar1->value() < 100) {
        ProgressBar1->setValue(std::min(100, ProgressBar1->value() + 7));
        ProgressBar1->repaint();
        ++progress_steps_;
        QThread::msleep(static_cast<unsigned long>(step_ms));
    }
}

}  // namespace zentrio
