/*
 * The Settings dialog edits the program's in-memory Settings and writes them to Settings.ini. The
 * constructor builds two tabs, loads every field from the Settings and records what it showed in
 * shown_. It then fills the adapter list, which records the shown adapter too. On OK,
 * OKBitBtnClick compares each field with that record and copies only changed values back. It
 * checks the work folder, both ports and the remote address, then saves with write_settings.
 * Problems go through report, which uses the message sink when one is set and a warning box
 * otherwise.
 */
#include "app/settings/setup_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/settings/adapters.h"
#include "app/settings/autostart.h"

namespace zentrio {

namespace {

// The validator lets only digits in, so an empty field is still possible and the numeric range is
// left to parse_port; the remote field allows six digits, which parse_port refuses above 65535.
QLineEdit* digits_edit(QWidget* parent, int max_len) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(max_len);
    e->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    e->setMaximumWidth(90);
    return e;
}

// Returns a row holding the edit, stretched, and a Select button; the button comes back through
// the out-parameter so the caller can connect it.
QWidget* with_button(QWidget* parent, QLineEdit* edit, QPushButton** button) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    *button = new QPushButton(QStringLiteral("Select..."), row);
    h->addWidget(edit, 1);
    h->addWidget(*button);
    return row;
}

// A port field as a number; empty, non-numeric or above 65535 is refused.
bool parse_port(const QString& text, int64_t& out, QString& error) {
    bool ok = false;
    // toLongLong fails on empty or non-numeric text after trimming, so "" and "12a" give the
    // integer error while " 1234 " gives 1234; "70000" parses and then fails the range check.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok) {
        error = QStringLiteral("'%1' is not a valid integer value").arg(text);
        return false;
    }
    if (v < 0 || v > 65535) {
        error = QStringLiteral("'%1' is not a valid UDP port (0 to 65535)").arg(text);
        return false;
    }
    out = v;
    return true;
}

}  // namespace

TSetupForm::TSetupForm(QWidget* parent, Settings& settings, std::string settings_path,
                       std::string title, std::string exe_path, std::string autostart_dir)
    : QDialog(parent),
      settings_(settings),
      path_(std::move(settings_path)),
      title_(std::move(title)),
      exe_path_(std::move(exe_path)),
      autostart_dir_(std::move(autostart_dir)) {
    setObjectName(QStringLiteral("SetupForm"));
    setWindowTitle(QStringLiteral("Settings"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    PageControl = new QTabWidget(this);

    // General
    auto* general = new QWidget;
    auto* gv = new QVBoxLayout(general);
    auto* startup = new QGroupBox(QStringLiteral(" Startup "), general);
    auto* sv = new QVBoxLayout(startup);
    AutoStartBox = new QCheckBox(QStringLiteral("Start Zentrio when the user logs in"), startup);
    AutoOpenBox = new QCheckBox(QStringLiteral("Auto open last used configuration"), startup);
    sv->addWidget(AutoStartBox);
    sv->addWidget(AutoOpenBox);
    auto* language = new QGroupBox(QStringLiteral(" Language "), general);
    auto* lv = new QVBoxLayout(language);
    LanguageBox = new QComboBox(language);
    LanguageBox->addItem(QStringLiteral("English (default)"));
    // A single entry, disabled: the language is shown but cannot be changed.
    LanguageBox->setEnabled(false);
    lv->addWidget(LanguageBox);
    auto* work = new QGroupBox(QStringLiteral(" Work folder "), general);
    auto* wv = new QVBoxLayout(work);
    WorkEdit = new QLineEdit(work);
    QPushButton* work_btn = nullptr;
    wv->addWidget(with_button(work, WorkEdit, &work_btn));
    auto* record = new QGroupBox(QStringLiteral(" Record folder "), general);
    auto* rv = new QVBoxLayout(record);
    RecordEdit = new QLineEdit(record);
    QPushButton* record_btn = nullptr;
    rv->addWidget(with_button(record, RecordEdit, &record_btn));
    for (QGroupBox* b : {startup, language, work, record}) gv->addWidget(b);
    gv->addStretch(1);

    // Streaming
    auto* streaming = new QWidget;
    auto* stv = new QVBoxLayout(streaming);
    auto* local = new QGroupBox(QStringLiteral(" Local "), streaming);
    auto* lf = new QFormLayout(local);
    VLCEdit = new QLineEdit(local);
    QPushButton* vlc_btn = nullptr;
    lf->addRow(QStringLiteral("VLC executable file location:"),
               with_button(local, VLCEdit, &vlc_btn));
    OptionsEdit = new QLineEdit(local);
    lf->addRow(QStringLiteral("Additional parameters:"), OptionsEdit);
    LocalPortEdit = digits_edit(local, 5);
    lf->addRow(QStringLiteral("UDP Port:"), LocalPortEdit);
    auto* forwarding = new QGroupBox(QStringLiteral(" IP Forwarding "), streaming);
    auto* ff = new QFormLayout(forwarding);
    AdapterBox = new QComboBox(forwarding);
    AdapterBox->setMinimumWidth(260);
    ff->addRow(QStringLiteral("Select network adapter"), AdapterBox);
    RemoteIPEdit = new QLineEdit(forwarding);
    // One octet from 0 to 255 without leading zeros: "7", "42" and "255" match, "256" and "07" do
    // not.
    static const QString octet = QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])");
    // The validator matches the whole text, so typing may pass through partial states, but
    // hasAcceptableInput is true only for four dotted octets.
    RemoteIPEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(octet + QStringLiteral("\\.") + octet + QStringLiteral("\\.") + octet +
                           QStringLiteral("\\.") + octet),
        RemoteIPEdit));
    RemoteIPEdit->setMaximumWidth(140);
    ff->addRow(QStringLiteral("Remote IP Address:"), RemoteIPEdit);
    RemotePortEdit = digits_edit(forwarding, 6);
    ff->addRow(QStringLiteral("UDP Port:"), RemotePortEdit);
    stv->addWidget(local);
    stv->addWidget(forwarding);
    stv->addStretch(1);

    PageControl->addTab(general, QStringLiteral("General"));
    PageControl->addTab(streaming, QStringLiteral("Streaming"));
    PageControl->addTab(new QWidget, QStringLiteral("Export"));
    // The Export tab exists at index 2 but stays hidden.
    PageControl->setTabVisible(2, false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* v = new QVBoxLayout(this);
    v->addWidget(PageControl);
    v->addWidget(buttons);
    // The button box's accepted signal does not close the dialog itself; OKBitBtnClick decides
    // whether to accept, reject or stay open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OKBitBtnClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(vlc_btn, &QPushButton::clicked, this, &TSetupForm::VLCBtnClick);
    connect(work_btn, &QPushButton::clicked, this, &TSetupForm::WorkBtnClick);
    connect(record_btn, &QPushButton::clicked, this, &TSetupForm::RecordBtnClick);

    AutoStartBox->setChecked(settings_.auto_start);
    AutoOpenBox->setChecked(settings_.auto_open);
    WorkEdit->setText(QString::fromStdString(settings_.work_dir));
    RecordEdit->setText(QString::fromStdString(settings_.record_dir));
    VLCEdit->setText(QString::fromStdString(settings_.vlc_path));
    OptionsEdit->setText(QString::fromStdString(settings_.vlc_options));
    LocalPortEdit->setText(QString::number(settings_.local_port));
    RemoteIPEdit->setText(QString::fromStdString(settings_.remote_ip));
    RemotePortEdit->setText(QString::number(settings_.remote_port));
    // Text fields are recorded trimmed, the same way OKBitBtnClick reads them, so a stored value
    // with surrounding spaces counts as unchanged unless edited; the adapter stays -1 until
    // set_adapter_entries records the real selection.
    shown_ = {settings_.auto_start,       settings_.auto_open,
              WorkEdit->text().trimmed(), RecordEdit->text().trimmed(),
              VLCEdit->text().trimmed(),  OptionsEdit->text().trimmed(),
              LocalPortEdit->text(),      RemoteIPEdit->text(),
              RemotePortEdit->text(),     -1};
    fill_adapters();
    // A fixed size: the size hint, but at least 470 by 380.
    setFixedSize(sizeHint().expandedTo(QSize(470, 380)));
}

void TSetupForm::fill_adapters() {
    std::vector<std::string> adapters;
    QStringList entries;
    // When listing the adapters fails, the drop-down is left empty with nothing selected.
    if (list_adapters(adapters))
        for (const std::string& e : adapter_entries(adapters, local_ipv4_addresses()))
            entries << QString::fromStdString(e);
    set_adapter_entries(entries);
}

void TSetupForm::set_adapter_entries(const QStringList& entries) {
    AdapterBox->clear();
    AdapterBox->addItems(entries);
    int selected = entries.isEmpty() ? -1 : 0;
    for (int i = 0; i < entries.size(); ++i)
        if (entry_address(entries[i].toStdString()) == settings_.local_ip) selected = i;
    AdapterBox->setCurrentIndex(selected);
    shown_.adapter = selected;
}

void TSetupForm::report(const QString& text) {
    if (message_)
        message_(text, QStringLiteral("Settings"));
    else
        QMessageBox::warning(this, QStringLiteral("Settings"), text);
}

bool TSetupForm::OKBitBtnClick() {
    // A work folder that does not exist is refused before anything changes;
    // the dialog stays open for another.
    const QString work = WorkEdit->text().trimmed();
    // The check runs only when the text changed and is not empty, so an unchanged stored folder
    // that has since disappeared is accepted, and clearing the field is allowed.
    if (work != shown_.work && !work.isEmpty() && !QFileInfo(work).isDir()) {
        report(QStringLiteral("The work folder '%1' does not exist.").arg(work));
        return false;
    }
    // Only what the user changed is taken: a stored value the dialog cannot
    // show exactly (an adapter no longer present) stays as it was.
    auto take = [](QLineEdit* edit, const QString& shown, std::string& into) {
        const QString now = edit->text().trimmed();
        if (now != shown) into = now.toStdString();
    };
    // The autostart entry is changed at once; a failure is reported, but OK goes on with the other
    // fields.
    if (AutoStartBox->isChecked() != shown_.auto_start) {
        settings_.auto_start = AutoStartBox->isChecked();
        if (!update_run_key(title_, exe_path_, settings_.auto_start, autostart_dir_))
            report(QStringLiteral("The autostart entry could not be changed."));
    }
    take(WorkEdit, shown_.work, settings_.work_dir);
    take(RecordEdit, shown_.record, settings_.record_dir);
    if (AutoOpenBox->isChecked() != shown_.auto_open)
        settings_.auto_open = AutoOpenBox->isChecked();
    take(VLCEdit, shown_.vlc, settings_.vlc_path);
    take(OptionsEdit, shown_.options, settings_.vlc_options);
    // A bad port stops here: what came before holds for this run, nothing is written.
    QString error;
    int64_t port = 0;
    if (!parse_port(LocalPortEdit->text(), port, error)) {
        report(error);
        // A bad port closes the dialog as cancelled, unlike the work folder check, which leaves it
        // open.
        reject();
        return false;
    }
    if (LocalPortEdit->text().trimmed() != shown_.local_port) settings_.local_port = port;
    // The adapter is taken only when the user moved the selection; an empty selection maps to
    // 0.0.0.0.
    if (AdapterBox->currentIndex() != shown_.adapter)
        settings_.local_ip = AdapterBox->currentIndex() < 0
                                 ? "0.0.0.0"
                                 : entry_address(AdapterBox->currentText().toStdString());
    if (!RemoteIPEdit->hasAcceptableInput()) {
        report(QStringLiteral("'%1' is not a valid IPv4 address").arg(RemoteIPEdit->text()));
        reject();
        return false;
    }
    if (RemoteIPEdit->text() != shown_.remote_ip)
        settings_.remote_ip = RemoteIPEdit->text().toStdString();
    if (!parse_port(RemotePortEdit->text(), port, error)) {
        report(error);
        reject();
        return false;
    }
    if (RemotePortEdit->text().trimmed() != shown_.remote_port) settings_.remote_port = port;
    std::string werr;
    // settings_ is already updated in memory here, so after a failed write the program runs on the
    // new values while the file keeps the old ones.
    if (!write_settings(path_, settings_, &werr)) {
        report(QString::fromStdString(werr));
        reject();
        return false;
    }
    accept();
    return true;
}

void TSetupForm::VLCBtnClick() {
    // The chooser starts in /usr/bin; cancelling returns an empty name and the field keeps its
    // text.
    const QString file = QFileDialog::getOpenFileName(this, QString(), QStringLiteral("/usr/bin"),
                                                      QStringLiteral("All files (*)"));
    if (!file.isEmpty()) VLCEdit->setText(file);
}

void TSetupForm::pick_folder(QLineEdit* edit) {
    // The chooser opens at the field's folder only when that folder exists; an empty result means
    // the user cancelled, and the field is left alone.
    const QString start = QDir(edit->text()).exists() ? edit->text() : QString();
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select a folder"), start);
    if (!dir.isEmpty()) edit->setText(dir);
}

void TSetupForm::WorkBtnClick() {
    pick_folder(WorkEdit);
}
void TSetupForm::RecordBtnClick() {
    pick_folder(RecordEdit);
}

}  // namespace zentrio
