#pragma once
// "Select configuration": the channel list, its commands, the receiver's
// state and the blinking PLAY button. A view over ConfigWindow; every
// event goes to the logic and the widgets then show its state.
#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/configurations/config_window.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;
class QTreeWidget;

namespace zentrio::frontend {

class QtConfigPrompter;

class TConfigForm : public QDialog {
    Q_OBJECT
  public:
    // Without a prompter the window asks through Qt's own dialogs.
    TConfigForm(ConfigEnvironment& env, ConfigPrompter* prompter, QWidget* owner);
    ~TConfigForm() override;

    ConfigWindow& logic() { return logic_; }
    const ConfigWindow& logic() const { return logic_; }
    // For PLAY after an accepted showing.
    int priority_index() const { return logic_.priority_index(); }
    int packets_per_transfer() const { return logic_.packets_per_transfer(); }

    // Before showing: the main window's active configuration, when the
    // front end is still locked to it.
    void ShowActiveConfiguration(int index);

    // Every way of closing passes the close query first.
    void done(int result) override;

    // The band scan window, shown modally: the checked rows when OK was
    // pressed. Tests put their own in its place.
    using ScannedRows = std::vector<std::array<std::string, ConfigEntry::FieldCount>>;
    std::function<std::optional<ScannedRows>()> band_scan;

    // Event handlers, named after their control and event.
    void FormShow();
    void ConfigsListViewSelectItem();
    void ConfigsListViewDblClick();
    void PlayItem();
    void PlayButtonClick();
    void AddButtonClick();
    void EditButtonClick();
    void DeleteButtonClick();
    void ClearButtonClick();
    void LoadButtonClick();
    void SaveButtonClick();
    void ScanButtonClick();
    void PopupMenu1Popup(const QPoint& pos);
    void Timer1Timer();

    QGroupBox* DeviceGroup = nullptr;
    QLabel* SerialLabel = nullptr;
    QLabel* DeviceNameLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* DeviceStatusField = nullptr;
    QLabel* UsbStatusField = nullptr;
    QLabel* RfSourceField = nullptr;
    QTreeWidget* ConfigsListView = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QPushButton* LoadButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* ScanButton = nullptr;
    QPushButton* PlayButton = nullptr;
    QPushButton* PlayBitBtn = nullptr;  // "PLAY selected configuration"
    QComboBox* PacketsBox = nullptr;    // hidden
    QComboBox* PriorityBox = nullptr;   // hidden
    QMenu* PopupMenu1 = nullptr;
    QAction* PlayItemAction = nullptr;
    QStatusBar* StatusBar = nullptr;
    QTimer* Timer1 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    // Shows the logic's state; closes with OK once PLAY succeeded.
    void refresh();
    void rebuild_list();

    std::unique_ptr<QtConfigPrompter> own_prompter_;
    ConfigWindow logic_;
    uint64_t shown_generation_ = ~uint64_t(0);
    int shown_look_ = -1;
    bool shown_once_ = false;
    bool closing_ = false;
};

}  // namespace zentrio::frontend
