#pragma once
// The "Settings" dialog: start-up and folder choices, local streaming and
// IP forwarding defaults.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "app/settings/settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;

namespace zentrio {

class TSetupForm : public QDialog {
    Q_OBJECT
  public:
    // `settings` is the program's in-memory copy; OK updates it and the file.
    TSetupForm(QWidget* parent, Settings& settings, std::string settings_path, std::string title,
               std::string exe_path, std::string autostart_dir);

    void set_message_sink(std::function<void(const QString&, const QString&)> sink) {
        message_ = std::move(sink);
    }
    // Entries of the adapter drop-down, for a test without real interfaces.
    void set_adapter_entries(const QStringList& entries);

    // OK pressed: returns whether the values were written. A work folder
    // that does not exist is reported and leaves the dialog open.
    bool OKBitBtnClick();

    QTabWidget* PageControl;
    QCheckBox* AutoStartBox;
    QCheckBox* AutoOpenBox;
    QComboBox* LanguageBox;
    QLineEdit* WorkEdit;
    QLineEdit* RecordEdit;
    QLineEdit* VLCEdit;
    QLineEdit* OptionsEdit;
    QLineEdit* LocalPortEdit;
    QComboBox* AdapterBox;
    QLineEdit* RemoteIPEdit;
    QLineEdit* RemotePortEdit;

  private:
    void VLCBtnClick();
    void WorkBtnClick();
    void RecordBtnClick();
    void pick_folder(QLineEdit* edit);
    void fill_adapters();
    void report(const QString& text);

    Settings& settings_;
    std::string path_;
    std::string title_;
    std::string exe_path_;
    std::string autostart_dir_;
    std::function<void(const QString&, const QString&)> message_;
    // What the dialog showed at its opening, to tell the user's changes.
    struct Shown {
        bool auto_start = false;
        bool auto_open = false;
        QString work, record, vlc, options, local_port, remote_ip, remote_port;
        int adapter = -1;
    } shown_;
};

}  // namespace zentrio
