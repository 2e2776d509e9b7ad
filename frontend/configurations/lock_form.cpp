/*
 * A Qt dialog that shows and edits a LockDialog, which it holds by reference, so the model must
 * outlive the form. The constructor builds every widget once, in a fixed grid. show_fields copies
 * the current layout and values of the model into them. Choosing a standard calls select_standard
 * on the model and then shows the fields again. accept copies the widget values back into the
 * model before closing.
 */
#include "frontend/configurations/lock_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

namespace zentrio::frontend {
namespace {

// The length is passed, so views that lack a terminator convert correctly.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Clearing first keeps a switch of standard from appending to the previous items.
void fill_combo(QComboBox* box, const ChoiceField& field) {
    box->clear();
    for (const auto item : field.items) box->addItem(qs(item));
}

}  // namespace

TLockForm::TLockForm(LockDialog& dialog, QWidget* owner) : QDialog(owner), dialog_(dialog) {
    setObjectName("LockForm");
    setWindowTitle("Enter new configuration");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    DescriptionEdit = new QLineEdit(qs(dialog_.description), this);
    DescriptionEdit->setObjectName("DescriptionEdit");
    // The description is shown but cannot be edited, and accept does not read it back.
    DescriptionEdit->setEnabled(false);
    StandardAdvCBox = new QComboBox(this);
    StandardAdvCBox->setObjectName("StandardAdvCBox");
    // Items follow kStandardChoices, so the combo index equals standard_index.
    for (const auto& choice : kStandardChoices) StandardAdvCBox->addItem(qs(choice.text));

    FrequencyLabel = new QLabel(this);
    FrequencyEdit = new QDoubleSpinBox(this);
    FrequencyEdit->setObjectName("FrequencyEdit");
    SecondLabel = new QLabel(this);
    SecondCBox = new QComboBox(this);
    SecondCBox->setObjectName("SecondCBox");
    ThirdLabel = new QLabel(this);
    ThirdCBox = new QComboBox(this);
    ThirdCBox->setObjectName("ThirdCBox");
    SymbolRateLabel = new QLabel(qs(kSymbolRateLabel), this);
    SymbolRateEdit = new QSpinBox(this);
    SymbolRateEdit->setObjectName("SymbolRateEdit");
    SymbolRateEdit->setRange(kSymbolRateMin, kSymbolRateMax);
    SymbolRateEdit->setGroupSeparatorShown(false);
    AutoDetectCheck = new QCheckBox("Auto Detect", this);
    AutoDetectCheck->setObjectName("AutoDetectCheck");
    for (QAbstractSpinBox* spin : {static_cast<QAbstractSpinBox*>(FrequencyEdit),
                                   static_cast<QAbstractSpinBox*>(SymbolRateEdit)})
        spin->setAlignment(Qt::AlignRight);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(new QLabel("Description", this), 0, 0);
    grid->addWidget(DescriptionEdit, 0, 1);
    grid->addWidget(new QLabel("Standard", this), 0, 2);
    grid->addWidget(StandardAdvCBox, 0, 3);
    grid->addWidget(FrequencyLabel, 1, 0);
    grid->addWidget(FrequencyEdit, 1, 1);
    grid->addWidget(SecondLabel, 1, 2);
    grid->addWidget(SecondCBox, 1, 3);
    grid->addWidget(ThirdLabel, 2, 0);
    grid->addWidget(ThirdCBox, 2, 1);
    grid->addWidget(SymbolRateLabel, 2, 2);
    grid->addWidget(SymbolRateEdit, 2, 3);
    // The check box spans the cells of the symbol rate label and edit; no layout in kLayouts sets
    // both has_symbol_rate and has_auto_detect, so only one of them shows.
    grid->addWidget(AutoDetectCheck, 2, 2, 1, 2);  // the symbol rate's place
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    // Fields come and go with the standard; their places stay, so the
    // dialog keeps one size.
    for (QWidget* w : std::initializer_list<QWidget*>{ThirdLabel, ThirdCBox, SymbolRateLabel,
                                                      SymbolRateEdit, AutoDetectCheck}) {
        // Hidden widgets keep their space, so switching standard does not move the other fields.
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }

    connect(OKButton, &QPushButton::clicked, this, &TLockForm::accept);
    connect(CancelButton, &QPushButton::clicked, this, &TLockForm::reject);
    // activated fires only on a user's choice, not on setCurrentIndex in show_fields, so
    // show_fields does not call itself again.
    connect(StandardAdvCBox, &QComboBox::activated, this, &TLockForm::StandardAdvCBoxSelect);

    show_fields();
    // The size is the size hint, but at least 370 by 160, and it stays fixed.
    setFixedSize(sizeHint().expandedTo(QSize(370, 160)));
    // A dialog with an owner is centred on it when shown.
}

// select_standard resets the frequency and choices to the new layout's defaults, discarding what
// the user entered.
void TLockForm::StandardAdvCBoxSelect(int index) {
    dialog_.select_standard(index);
    show_fields();
}

void TLockForm::show_fields() {
    const LockFieldLayout& l = dialog_.layout();
    StandardAdvCBox->setCurrentIndex(dialog_.standard_index);
    FrequencyLabel->setText(qs(l.frequency_label));
    // Decimals are set before range and value, since QDoubleSpinBox rounds to its current
    // decimals; 474.166 would otherwise be cut to the previous layout's precision.
    FrequencyEdit->setDecimals(l.frequency_decimals);
    FrequencyEdit->setRange(l.frequency_min, l.frequency_max);
    // The step is 1 MHz either way: 1.0 in the MHz fields, and 1000.0 in the kHz field.
    FrequencyEdit->setSingleStep(l.frequency_decimals > 0 ? 1.0 : 1000.0);
    FrequencyEdit->setGroupSeparatorShown(false);
    FrequencyEdit->setValue(dialog_.frequency);

    SecondLabel->setText(qs(l.second.label));
    fill_combo(SecondCBox, l.second);
    // second_index indexes the freshly filled items of the new layout.
    SecondCBox->setCurrentIndex(dialog_.second_index);

    ThirdLabel->setVisible(l.has_third);
    ThirdCBox->setVisible(l.has_third);
    if (l.has_third) {
        ThirdLabel->setText(qs(l.third.label));
        fill_combo(ThirdCBox, l.third);
        ThirdCBox->setCurrentIndex(dialog_.third_index);
    }
    SymbolRateLabel->setVisible(l.has_symbol_rate);
    SymbolRateEdit->setVisible(l.has_symbol_rate);
    // A hidden symbol rate edit keeps its old value; accept still reads it, but result uses
    // symbol_rate only for cable and satellite.
    if (l.has_symbol_rate) SymbolRateEdit->setValue(dialog_.symbol_rate);
    AutoDetectCheck->setVisible(l.has_auto_detect);
    AutoDetectCheck->setChecked(dialog_.auto_detect);
    OKButton->setEnabled(dialog_.ok_enabled());
}

void TLockForm::accept() {
    // Fields typed but not yet committed by the spin boxes count too.
    FrequencyEdit->interpretText();
    SymbolRateEdit->interpretText();
    // set_frequency rounds and clamps again using the model's layout.
    dialog_.set_frequency(FrequencyEdit->value());
    dialog_.second_index = SecondCBox->currentIndex();
    // An empty combo reports -1, which max turns into 0.
    dialog_.third_index = dialog_.layout().has_third ? std::max(0, ThirdCBox->currentIndex()) : 0;
    dialog_.symbol_rate = SymbolRateEdit->value();
    dialog_.auto_detect = AutoDetectCheck->isChecked();
    QDialog::accept();
}

}  // namespace zentrio::frontend
