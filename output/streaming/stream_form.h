#pragma once
// The streaming manager's window: local streaming to a player, forwarding
// to another host, or recording to a file, while an acquisition runs. It
// moves no data itself: its manager hands destinations to the sender.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "output/streaming/streaming_manager.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimeEdit;
class QToolButton;

namespace zentrio {

struct StreamFormHooks {
    // A message the user must see (a box unless a test records it).
    std::function<void(const QString& text)> message;
    // Lines for "Log Info".
    std::function<void(const QString& line)> memo;
    // The save dialog: title, initial file; empty when cancelled.
    std::function<QString(const QString& title, const QString& initial, const QString& filter)>
        save_dialog;
    // The window is going away.
    std::function<void()> closed;
    // The recording's last file name, kept for the program's run.
    std::string* last_record_file = nullptr;
};

class TStreamForm : public QWidget {
    Q_OBJECT
  public:
    TStreamForm(QWidget* owner, StreamingMode mode, StreamingManager::Environment environment,
                StreamFormHooks hooks);
    ~TStreamForm() override;

    StreamingManager& manager() { return manager_; }

    void PlayBtnClick();
    void StopBtnClick();
    void Timer1Timer();
    void FileAdvEditBtnClickBtn();

    // Controls, named as in the window's design.
    QGroupBox* SettingsBox = nullptr;
    QLineEdit* PortLabEdit = nullptr;
    QComboBox* AdaptersAdvCBox = nullptr;
    QLineEdit* AdvIPEdit1 = nullptr;
    QLineEdit* LanLabEdit = nullptr;
    QLineEdit* FileAdvEditBtn = nullptr;
    QToolButton* FileButton = nullptr;
    QCheckBox* DurationCBox = nullptr;
    QTimeEdit* TimePicker1 = nullptr;
    QCheckBox* FileSizeCBox = nullptr;
    QLineEdit* FileSizeEdit = nullptr;
    QPushButton* PlaySpeedBtn = nullptr;
    QPushButton* StopSpeedBtn = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* ElapsedPanel = nullptr;
    QLabel* SizePanel = nullptr;
    QLabel* ErrorsPanel = nullptr;
    QTimer Timer1;

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    QWidget* build_local_panel();
    QWidget* build_lan_panel();
    QWidget* build_file_panel();
    StreamingFields fields() const;
    // The mode's change handler: PLAY enabled when the fields allow it.
    void fields_changed();
    void set_panels_enabled(bool on);
    void say(const std::string& text);

    StreamingMode mode_;
    StreamingManager manager_;
    StreamFormHooks hooks_;
    QWidget* local_panel_ = nullptr;
    QWidget* lan_panel_ = nullptr;
    QWidget* file_panel_ = nullptr;
    bool stopping_ = false;
};

}  // namespace zentrio
