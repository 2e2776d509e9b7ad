/*
 * Implements ConfigPrompter with modal Qt dialogs parented to owner_, which set_owner can change.
 * Each method blocks until the user answers, and a cancel comes back as nullopt or false. File
 * dialogs take filter strings in alternating text|pattern form, which qt_name_filters converts.
 */
#include "frontend/configurations/qt_config_prompter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "frontend/configurations/config_window.h"
#include "frontend/configurations/lock_form.h"

namespace zentrio::frontend {
namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Falls back to kProductWord when the application has no display name.
QString title() {
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QString::fromUtf8(kProductWord.data(), qsizetype(kProductWord.size()))
                          : name;
}

// Joins the directory and file name; when either is empty, the other is used alone.
QString start_path(const FileDialogRequest& r) {
    if (r.file_name.empty()) return qs(r.initial_dir);
    if (r.initial_dir.empty()) return qs(r.file_name);
    return QDir(qs(r.initial_dir)).filePath(qs(r.file_name));
}

}  // namespace

// "All files (*.*)|*.*" is cut at its last '(' to "All files", and with its pattern becomes "All
// files (*)"; open > 0 keeps a text that starts with '(' whole.
QStringList qt_name_filters(std::string_view filter) {
    QStringList out;
    for (const FilterPair& pair : split_filter(filter)) {
        QString text = qs(pair.text);
        const qsizetype open = text.lastIndexOf('(');
        if (open > 0) text = text.left(open).trimmed();
        // Several patterns become one list: "*.ini;*.cfg" gives "(*.ini *.cfg)".
        QStringList patterns = qs(pair.pattern).split(';', Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == "*.*") p = "*";
        out << text + " (" + patterns.join(' ') + ")";
    }
    return out;
}

void QtConfigPrompter::message(const std::string& text) {
    QMessageBox::information(owner_, title(), qs(text));
}

bool QtConfigPrompter::confirm(const std::string& text) {
    return QMessageBox::question(owner_, "Confirm", qs(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<std::string> QtConfigPrompter::input(const std::string& caption,
                                                   const std::string& prompt,
                                                   const std::string& default_text) {
    bool ok = false;
    const QString answer = QInputDialog::getText(owner_, qs(caption), qs(prompt), QLineEdit::Normal,
                                                 qs(default_text), &ok);
    if (!ok) return std::nullopt;
    // toStdString returns UTF-8.
    return answer.toStdString();
}

std::optional<std::string> QtConfigPrompter::open_file(const FileDialogRequest& r) {
    const QStringList filters = qt_name_filters(r.filter);
    // filter_index is 1-based; value returns an empty string for an index out of range, so 0
    // preselects no filter.
    QString selected = filters.value(r.filter_index - 1);
    const QString path =
        QFileDialog::getOpenFileName(owner_, "Open", start_path(r), filters.join(";;"), &selected);
    // An empty path means the user cancelled.
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> QtConfigPrompter::save_file(const FileDialogRequest& r) {
    const QStringList filters = qt_name_filters(r.filter);
    QString selected = filters.value(r.filter_index - 1);
    const QString path = QFileDialog::getSaveFileName(owner_, "Save As", start_path(r),
                                                      filters.join(";;"), &selected);
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

bool QtConfigPrompter::enter_configuration(LockDialog& dialog) {
    // TLockForm writes its fields into dialog only on OK, so a cancel leaves the preset as it was.
    TLockForm form(dialog, owner_);
    return form.exec() == QDialog::Accepted;
}

void QtConfigPrompter::wait_cursor(bool on) {
    // Override cursors stack, so each call with true needs a matching call with false.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

}  // namespace zentrio::frontend
