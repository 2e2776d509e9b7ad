#pragma once
// "Enter new configuration": the fields of one channel to tune, rebuilt
// for each standard. A view over LockDialog; OK writes the fields back.
#include <QDialog>

#include "frontend/configurations/lock_dialog.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zentrio::frontend {

class TLockForm : public QDialog {
    Q_OBJECT
  public:
    TLockForm(LockDialog& dialog, QWidget* owner);

    void accept() override;

    QLineEdit* DescriptionEdit = nullptr;
    QComboBox* StandardAdvCBox = nullptr;
    QLabel* FrequencyLabel = nullptr;
    QDoubleSpinBox* FrequencyEdit = nullptr;
    QLabel* SecondLabel = nullptr;
    QComboBox* SecondCBox = nullptr;
    QLabel* ThirdLabel = nullptr;
    QComboBox* ThirdCBox = nullptr;
    QLabel* SymbolRateLabel = nullptr;
    QSpinBox* SymbolRateEdit = nullptr;
    QCheckBox* AutoDetectCheck = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

  private:
    void StandardAdvCBoxSelect(int index);
    // Shows the model's fields for its standard.
    void show_fields();

    LockDialog& dialog_;
};

}  // namespace zentrio::frontend
