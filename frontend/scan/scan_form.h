#pragma once
// "RF Auto BandScan": the band scan window the configuration window opens
// from its "BandScan" button. The user picks a standard and its range, the
// scan runs on its own thread while the window shows its progress, and
// the channels found are listed with check marks; OK hands the checked
// rows to the configuration list.
#include <QDialog>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/scan/band_scan.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zentrio::frontend {

class CheckHeader;

class TScanForm : public QDialog {
    Q_OBJECT
  public:
    // status: the front end's status record, whose standard presets the
    // standard chosen.
    TScanForm(FrontEndDriver& driver, const FrontEndStatus& status, QWidget* owner = nullptr);
    ~TScanForm() override;

    // The seven texts of each row that carries a check mark, in list order.
    std::vector<std::array<std::string, ConfigEntry::FieldCount>> checked_rows() const;
    bool scanning() const { return thread_ != nullptr; }
    // Message boxes go here instead (tests).
    void set_message_sink(std::function<void(const QString&)> sink) { message_ = std::move(sink); }

    // Closing aborts a running scan and waits for it.
    void done(int result) override;

    // Event handlers, named after their control and event.
    void StandardAdvCBoxSelect();
    void ScanBtnClick();
    void AbortBitBtnClick();
    void CancelBitBtnClick();
    void ChannelsListViewItemChecked();
    void Timer1Timer();
    // The header's check box: every row to the opposite of its state.
    void HeaderCheckClick();

    QComboBox* StandardAdvCBox = nullptr;
    QGroupBox* ParamsGroup = nullptr;
    QLabel* StartLabel = nullptr;
    QLabel* StopLabel = nullptr;
    QLineEdit* RangeStartEdit = nullptr;
    QLineEdit* RangeStopEdit = nullptr;
    QLabel* BandwidthLabel = nullptr;
    QComboBox* BandwidthCBox = nullptr;
    QLabel* StepLabel = nullptr;
    QLineEdit* StepEdit = nullptr;
    QLabel* SrMinLabel = nullptr;
    QLineEdit* SrMinEdit = nullptr;
    QLabel* SrMaxLabel = nullptr;
    QLineEdit* SrMaxEdit = nullptr;
    QLabel* LockModeLabel = nullptr;
    QComboBox* LockModeCBox = nullptr;
    QLabel* PolarizationLabel = nullptr;
    QComboBox* PolarizationCBox = nullptr;
    QLabel* BandLabel = nullptr;
    QComboBox* BandCBox = nullptr;
    QPushButton* ScanBtn = nullptr;
    QPushButton* AbortBitBtn = nullptr;
    QPushButton* OKBitBtn = nullptr;
    QPushButton* CancelBitBtn = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* SeekLabel = nullptr;
    QTreeWidget* ChannelsListView = nullptr;
    QLabel* FoundLabel = nullptr;
    QTimer Timer1;

  private:
    void build();
    ScanFields fields() const;
    void add_row(const ScanRow& row);
    void scan_finished(const ScanOutcome& outcome);
    void set_blink(bool on);
    void set_all_checked(bool on);
    void message(const QString& text);

    FrontEndDriver& driver_;
    CheckHeader* header_ = nullptr;
    std::unique_ptr<ScanThread> thread_;
    ScanSetup setup_;
    std::vector<ScanRow> rows_;
    std::function<void(const QString&)> message_;
    bool blink_phase_ = false;
    bool filling_ = false;
};

}  // namespace zentrio::frontend
