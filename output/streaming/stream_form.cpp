/*
 * Builds and drives the streaming window: one settings panel per mode (only the form's own mode is
 * shown), PLAY and STOP buttons, and a status bar for time, size and send errors. Every field edit
 * goes through fields_changed, which enables PLAY only while the manager is idle and play_allowed
 * accepts the fields. PLAY hands the fields to the manager, locks the panels and starts a
 * one-second timer; each tick copies the manager's counts into the status bar and, when the
 * manager asks to stop, takes the same path as STOP. The hooks let a caller replace the message
 * box and the save dialog, receive log lines and learn that the window closed.
 */
#include "output/streaming/stream_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QStyle>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <ctime>

namespace zentrio {
namespace {

// Period of the status refresh, and so of every limit check the manager makes in tick().
constexpr int kTimerMs = 1000;
// Six digits let a value such as 70000 through; port_number rejects it at PLAY with a message. The
// size field shares this limit, so at most 999999 MB.
constexpr int kPortDigits = 6;
constexpr const char* kTsFilter = "TS files (*.ts)";

// The pattern is "[0-9]*", so empty text also passes; play_allowed is what keeps PLAY off while a
// port field is blank.
QLineEdit* digits_edit(QWidget* parent, const char* name, const QString& text) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(kPortDigits);
    e->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    return e;
}

// The vertical centring is always added to the caller's horizontal alignment.
QLabel* status_label(QWidget* parent, const QString& text, int width, Qt::Alignment align) {
    auto* l = new QLabel(text, parent);
    l->setMinimumWidth(width);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

}  // namespace

// The flags make a top-level window with minimise and close buttons but no maximise button.
TStreamForm::TStreamForm(QWidget* owner, StreamingMode mode,
                         StreamingManager::Environment environment, StreamFormHooks hooks)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      mode_(mode),
      manager_(mode, std::move(environment)),
      hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("StreamForm"));
    // Closing deletes the form, so the destructor runs and the closed hook fires.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(streaming_caption(mode)));

    auto* v = new QVBoxLayout(this);
    SettingsBox = new QGroupBox(QStringLiteral(" Settings "), this);
    auto* box = new QVBoxLayout(SettingsBox);
    local_panel_ = build_local_panel();
    lan_panel_ = build_lan_panel();
    file_panel_ = build_file_panel();
    // All three panels are built in every mode because fields() reads every control; the
    // visibility calls below show only the one for this mode.
    for (QWidget* p : {local_panel_, lan_panel_, file_panel_}) box->addWidget(p);
    local_panel_->setVisible(mode == StreamingMode::LocalStreaming);
    lan_panel_->setVisible(mode == StreamingMode::IpForwarding);
    file_panel_->setVisible(mode == StreamingMode::Recording);
    v->addWidget(SettingsBox);

    auto* buttons = new QHBoxLayout;
    PlaySpeedBtn = new QPushButton(QStringLiteral("PLAY"), this);
    PlaySpeedBtn->setObjectName(QStringLiteral("PlaySpeedBtn"));
    if (mode == StreamingMode::Recording) {
        PlaySpeedBtn->setText(QStringLiteral("RECORD"));
        PlaySpeedBtn->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    }
    StopSpeedBtn = new QPushButton(QStringLiteral("STOP"), this);
    StopSpeedBtn->setObjectName(QStringLiteral("StopSpeedBtn"));
    // STOP stays off until a PLAY succeeds.
    StopSpeedBtn->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(PlaySpeedBtn);
    buttons->addWidget(StopSpeedBtn);
    v->addLayout(buttons);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->addWidget(status_label(StatusBar1, QStringLiteral("Time:"), 40, Qt::AlignRight));
    ElapsedPanel = status_label(StatusBar1, QStringLiteral("00:00:00"), 60, Qt::AlignLeft);
    StatusBar1->addWidget(ElapsedPanel);
    StatusBar1->addWidget(status_label(StatusBar1, QStringLiteral("Size:"), 60, Qt::AlignRight));
    SizePanel = status_label(StatusBar1, QStringLiteral("0"), 110, Qt::AlignLeft);
    // The size panel takes the spare width; the errors label sits at the right as a permanent
    // widget.
    StatusBar1->addWidget(SizePanel, 1);
    ErrorsPanel = new QLabel(StatusBar1);
    ErrorsPanel->setStyleSheet(QStringLiteral("color: #b00000"));
    StatusBar1->addPermanentWidget(ErrorsPanel);
    v->addWidget(StatusBar1);

    Timer1.setInterval(kTimerMs);
    connect(&Timer1, &QTimer::timeout, this, &TStreamForm::Timer1Timer);
    connect(PlaySpeedBtn, &QPushButton::clicked, this, &TStreamForm::PlayBtnClick);
    connect(StopSpeedBtn, &QPushButton::clicked, this, &TStreamForm::StopBtnClick);

    // Brings back the file name kept in the hooks from an earlier window; setText fires
    // textChanged, which is already connected to fields_changed.
    if (mode == StreamingMode::Recording && hooks_.last_record_file &&
        !hooks_.last_record_file->empty())
        FileAdvEditBtn->setText(QString::fromStdString(*hooks_.last_record_file));
    // Sets PLAY's first state for every mode, e.g. off in Recording when no name was kept, on in
    // local streaming with the saved port 1234.
    fields_changed();
    // At least 380 pixels wide; the window cannot be resized.
    setFixedSize(sizeHint().expandedTo(QSize(380, 0)));
    // Centred on the window that opened it.
    if (owner) move(owner->geometry().center() - rect().center());
}

// The timer is stopped first so no tick reaches the manager while it is being torn down.
TStreamForm::~TStreamForm() {
    Timer1.stop();
    // The sender lets go of the destinations before they close; the
    // player started here ends with the window.
    manager_.stop();
    // Ends the player even when stop() had nothing to do because no run was active.
    if (mode_ == StreamingMode::LocalStreaming) manager_.end_player();
    // The closed hook is told last, after the sender has let go of every destination.
    if (hooks_.closed) hooks_.closed();
}

QWidget* TStreamForm::build_local_panel() {
    auto* p = new QWidget(SettingsBox);
    p->setObjectName(QStringLiteral("LocalPanel"));
    auto* f = new QFormLayout(p);
    PortLabEdit =
        digits_edit(p, "PortLabEdit", QString::number(manager_.environment().settings.local_port));
    PortLabEdit->setAlignment(Qt::AlignRight);
    f->addRow(QStringLiteral("UDP Port for local streaming:"), PortLabEdit);
    connect(PortLabEdit, &QLineEdit::textChanged, this, &TStreamForm::fields_changed);
    return p;
}

QWidget* TStreamForm::build_lan_panel() {
    auto* p = new QWidget(SettingsBox);
    p->setObjectName(QStringLiteral("LanPanel"));
    auto* f = new QFormLayout(p);
    const StreamingManager::Environment& env = manager_.environment();
    AdaptersAdvCBox = new QComboBox(p);
    AdaptersAdvCBox->setObjectName(QStringLiteral("AdaptersAdvCBox"));
    for (const AdapterChoice& a : env.adapters)
        AdaptersAdvCBox->addItem(QString::fromStdString(a.description + " (" + a.address + ")"));
    // The adapter of the saved local address, else the first.
    AdaptersAdvCBox->setCurrentIndex(initial_adapter(env.adapters, env.settings.local_ip));
    f->addRow(QStringLiteral("Select network adapter"), AdaptersAdvCBox);
    AdvIPEdit1 = new QLineEdit(QString::fromStdString(env.settings.remote_ip), p);
    AdvIPEdit1->setObjectName(QStringLiteral("AdvIPEdit1"));
    // One octet, 0 to 255, without leading zeros.
    const QString octet = QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])");
    AdvIPEdit1->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^%1(\\.%1){0,3}\\.?$").arg(octet)), AdvIPEdit1));
    f->addRow(QStringLiteral("IP Address:"), AdvIPEdit1);
    LanLabEdit = digits_edit(p, "LanLabEdit", QString::number(env.settings.remote_port));
    f->addRow(QStringLiteral("UDP Port:"), LanLabEdit);
    connect(AdaptersAdvCBox, &QComboBox::currentIndexChanged, this, &TStreamForm::fields_changed);
    connect(AdvIPEdit1, &QLineEdit::textChanged, this, &TStreamForm::fields_changed);
    connect(LanLabEdit, &QLineEdit::textChanged, this, &TStreamForm::fields_changed);
    return p;
}

QWidget* TStreamForm::build_file_panel() {
    auto* p = new QWidget(SettingsBox);
    p->setObjectName(QStringLiteral("FilePanel"));
    auto* g = new QGridLayout(p);
    g->addWidget(new QLabel(QStringLiteral("File name"), p), 0, 0, 1, 2);
    FileAdvEditBtn = new QLineEdit(p);
    FileAdvEditBtn->setObjectName(QStringLiteral("FileAdvEditBtn"));
    FileAdvEditBtn->setMinimumWidth(300);
    FileButton = new QToolButton(p);
    FileButton->setText(QStringLiteral("..."));
    FileButton->setToolTip(QStringLiteral("Set file name"));
    auto* name_row = new QHBoxLayout;
    name_row->addWidget(FileAdvEditBtn, 1);
    name_row->addWidget(FileButton);
    g->addLayout(name_row, 1, 0, 1, 2);
    DurationCBox = new QCheckBox(QStringLiteral("Duration"), p);
    DurationCBox->setObjectName(QStringLiteral("DurationCBox"));
    // One minute by default, matching the 60 seconds StreamingFields starts with.
    TimePicker1 = new QTimeEdit(QTime(0, 1, 0), p);
    TimePicker1->setObjectName(QStringLiteral("TimePicker1"));
    TimePicker1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    TimePicker1->setEnabled(false);
    FileSizeCBox = new QCheckBox(QStringLiteral("File size (MB)"), p);
    FileSizeCBox->setObjectName(QStringLiteral("FileSizeCBox"));
    FileSizeEdit = digits_edit(p, "FileSizeEdit", QStringLiteral("100"));
    FileSizeEdit->setEnabled(false);
    g->addWidget(DurationCBox, 2, 0);
    g->addWidget(TimePicker1, 2, 1);
    g->addWidget(FileSizeCBox, 3, 0);
    g->addWidget(FileSizeEdit, 3, 1);
    connect(FileAdvEditBtn, &QLineEdit::textChanged, this, &TStreamForm::fields_changed);
    connect(FileButton, &QToolButton::clicked, this, &TStreamForm::FileAdvEditBtnClickBtn);
    // The checkboxes only switch their field on or off; they are not wired to fields_changed,
    // since play_allowed in Recording looks only at the file name.
    connect(DurationCBox, &QCheckBox::toggled, TimePicker1, &QWidget::setEnabled);
    connect(FileSizeCBox, &QCheckBox::toggled, FileSizeEdit, &QWidget::setEnabled);
    return p;
}

// Reads every control whatever the mode; play_allowed and play pick the ones that matter.
StreamingFields TStreamForm::fields() const {
    StreamingFields f;
    f.local_port = PortLabEdit->text().toStdString();
    f.adapter = AdaptersAdvCBox->currentIndex();
    f.remote_ip = AdvIPEdit1->text().toStdString();
    f.remote_port = LanLabEdit->text().toStdString();
    f.file_name = FileAdvEditBtn->text().toStdString();
    f.duration_on = DurationCBox->isChecked();
    // The picked time of day in whole seconds, e.g. 01:30:00 gives 5400.
    f.duration_s = TimePicker1->time().msecsSinceStartOfDay() / 1000;
    f.size_on = FileSizeCBox->isChecked();
    f.size_mb = FileSizeEdit->text().toStdString();
    return f;
}

void TStreamForm::fields_changed() {
    // While a run is active PLAY stays off; StopBtnClick calls back here once the manager is idle.
    if (manager_.active()) return;
    PlaySpeedBtn->setEnabled(play_allowed(mode_, fields(), manager_.environment().adapters.size()));
}

// The panels stay locked between PLAY and STOP.
void TStreamForm::set_panels_enabled(bool on) {
    for (QWidget* p : {local_panel_, lan_panel_, file_panel_}) p->setEnabled(on);
}

void TStreamForm::say(const std::string& text) {
    const QString t = QString::fromStdString(text);
    // The message hook replaces the warning box when set.
    if (hooks_.message)
        hooks_.message(t);
    else
        QMessageBox::warning(this, windowTitle(), t);
}

void TStreamForm::PlayBtnClick() {
    // A second click during a run does nothing.
    if (manager_.active()) return;
    ElapsedPanel->setText(QStringLiteral("00:00:00"));
    SizePanel->setText(QStringLiteral("0"));
    ErrorsPanel->clear();
    std::string error;
    std::vector<std::string> notes;
    const bool started = manager_.play(fields(), &error, &notes);
    // Notes go to the log before the result is checked, so a player that failed to start is logged
    // even though the run itself started.
    for (const std::string& n : notes)
        if (hooks_.memo) hooks_.memo(QString::fromStdString(n));
    if (!started) {
        say(error);
        return;
    }
    if (mode_ == StreamingMode::Recording)
        FileAdvEditBtn->setText(QString::fromStdString(manager_.record_path()));
    PlaySpeedBtn->setEnabled(false);
    StopSpeedBtn->setEnabled(true);
    set_panels_enabled(false);
    // From here Timer1Timer polls the manager every second until STOP.
    Timer1.start();
}

void TStreamForm::StopBtnClick() {
    // Guards against a second stop starting while one is running.
    if (stopping_) return;
    stopping_ = true;
    // The timer stops before the manager so no tick sees a half-stopped run.
    Timer1.stop();
    manager_.stop();
    StopSpeedBtn->setEnabled(false);
    set_panels_enabled(true);
    // Cleared before fields_changed, which re-enables PLAY now that the manager is idle.
    stopping_ = false;
    fields_changed();
}

void TStreamForm::Timer1Timer() {
    const StreamingManager::Tick t = manager_.tick();
    // Before the first data, the time and size shown at PLAY are left as they are.
    if (t.counting) {
        ElapsedPanel->setText(QString::fromStdString(t.elapsed));
        SizePanel->setText(QString::number(qulonglong(t.bytes)));
    }
    // Overwritten on every tick, so the label clears when the manager reports no errors.
    ErrorsPanel->setText(QString::fromStdString(t.errors));
    if (t.stop) {
        // The run is stopped before the message box, so a modal box does not hold the recording
        // open; a duration or size-limit stop carries no message and ends silently.
        StopBtnClick();
        if (!t.message.empty()) {
            if (hooks_.memo) hooks_.memo(QString::fromStdString(t.message));
            say(t.message);
        }
    }
}

void TStreamForm::FileAdvEditBtnClickBtn() {
    const StreamingSettings& s = manager_.environment().settings;
    QString initial;
    const QString current = FileAdvEditBtn->text().trimmed();
    // An existing name seeds the dialog; otherwise a timestamped default in the record folder, or
    // in Documents when none is set.
    if (!current.isEmpty()) {
        initial = current;
    } else {
        const QString folder =
            QString::fromStdString(s.record_dir.empty() ? s.documents : s.record_dir);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // POSIX local time into a caller-owned struct, used only for the default name.
        localtime_r(&now, &local);
        initial = QDir(folder).filePath(QString::fromStdString(default_record_name(local)));
    }
    const QString title = QStringLiteral("Set file name...");
    const QString filter = QString::fromLatin1(kTsFilter);
    // The save_dialog hook replaces the file dialog when set.
    const QString chosen = hooks_.save_dialog
                               ? hooks_.save_dialog(title, initial, filter)
                               : QFileDialog::getSaveFileName(this, title, initial, filter);
    // A cancelled dialog leaves the field unchanged.
    if (chosen.isEmpty()) return;
    // The extension is added when missing, e.g. "/tmp/a" becomes "/tmp/a.ts"; the name is kept in
    // the hooks for the next window of this run.
    const std::string name = with_ts_extension(chosen.trimmed().toStdString());
    FileAdvEditBtn->setText(QString::fromStdString(name));
    if (hooks_.last_record_file) *hooks_.last_record_file = name;
}

void TStreamForm::closeEvent(QCloseEvent* e) {
    Timer1.stop();
    // Stopped before the close is accepted; the destructor's later stop() returns at once because
    // the manager is no longer active.
    manager_.stop();
    e->accept();
}

}  // namespace zentrio
