/*
 * A Qt dialog that shows the configuration list and the receiver's state, while every decision
 * lives in logic_. Each slot forwards the user's action to logic_ and then calls refresh().
 * refresh() rebuilds the tree only when the logic's list generation has changed, and otherwise
 * copies selection, labels, status fields, enable states, combo indexes and the play button's
 * blink look into the widgets. FormShow runs on the first show only. Closing always passes through
 * done(), which stops the blink timer and calls logic_.close_query() once.
 */
#include "frontend/configurations/config_form.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "frontend/configurations/play_button_art.h"
#include "frontend/configurations/qt_config_prompter.h"
#include "frontend/scan/scan_form.h"

namespace zentrio::frontend {
namespace {

// The size is passed explicitly, so the view need not be null-terminated.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Each timeout calls logic_.timer_tick() and refresh(), which redraws the play button from
// blink_phase().
constexpr int kBlinkMs = 500;

// A column's title and its least width in pixels.
struct Column {
    const char* title;
    int width;  // 0: the header's default
};
// Flags is kept with the entry but has no column.
constexpr Column kColumns[] = {{"Channel description", 150},
                               {"Standard", 60},
                               {"Frequency", 90},
                               {"Bandwidth/ Sym.rate", 120},
                               {"RSSI", 60},
                               {"SSI", 0},
                               {"SQI", 0}};
// The caption fills column 0, so each entry's sub texts fill the remaining six columns: sub[0]
// goes to column 1 and sub[5] to column 6.
constexpr int kShownSubItems = int(std::size(kColumns)) - 1;

// A sunken, centred panel for the device and USB status values; the minimum size keeps it from
// collapsing while its text is empty.
QLabel* status_field(QWidget* parent, const char* name) {
    auto* field = new QLabel(parent);
    field->setObjectName(name);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    field->setAlignment(Qt::AlignCenter);
    field->setMinimumWidth(190);
    field->setMinimumHeight(22);
    return field;
}

// Default clears the style sheet so the platform palette returns; any other colour sets the
// background from field_colour_rgb with black text.
void show_field(QLabel* field, const StatusField& value) {
    field->setText(qs(value.text));
    if (value.colour == FieldColour::Default) {
        field->setStyleSheet({});
    } else {
        const QColor c = QColor::fromRgb(field_colour_rgb(value.colour));
        field->setStyleSheet(
            QString("QLabel { background-color: %1; color: black; }").arg(c.name()));
    }
}

// Auto-default is off so Enter does not press a command button; Enter on the list is handled in
// eventFilter instead.
QPushButton* command_button(QWidget* parent, const char* text, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumWidth(96);
    return b;
}

}  // namespace

// Without a prompter the form creates and owns a QtConfigPrompter, and logic_ binds to it by
// reference, so own_prompter_ must be initialized before logic_.
TConfigForm::TConfigForm(ConfigEnvironment& env, ConfigPrompter* prompter, QWidget* owner)
    : QDialog(owner),
      own_prompter_(prompter ? nullptr : std::make_unique<QtConfigPrompter>(this)),
      logic_(env, prompter ? *prompter : *own_prompter_) {
    build();
    // Captures env by reference, so env must outlive the form; a cancelled scan yields nullopt and
    // adds nothing.
    band_scan = [this, &env]() -> std::optional<ScannedRows> {
        TScanForm scan(env.driver, env.status, this);
        if (scan.exec() != QDialog::Accepted) return std::nullopt;
        return scan.checked_rows();
    };
    refresh();
}

TConfigForm::~TConfigForm() = default;

void TConfigForm::build() {
    setObjectName("ConfigForm");
    setWindowTitle("Select configuration");
    setSizeGripEnabled(false);

    // Receiver: identity on the left, state on the right.
    DeviceGroup = new QGroupBox(" Device ", this);
    SerialLabel = new QLabel(DeviceGroup);
    DeviceNameLabel = new QLabel(DeviceGroup);
    VersionLabel = new QLabel(DeviceGroup);
    DeviceStatusField = status_field(DeviceGroup, "DeviceStatusField");
    UsbStatusField = status_field(DeviceGroup, "UsbStatusField");
    RfSourceField = status_field(DeviceGroup, "RfSourceField");
    RfSourceField->setMinimumWidth(260);
    auto* device = new QGridLayout(DeviceGroup);
    device->setHorizontalSpacing(12);
    device->addWidget(SerialLabel, 0, 0);
    device->addWidget(DeviceNameLabel, 1, 0);
    device->addWidget(VersionLabel, 2, 0);
    device->addWidget(new QLabel("Device Status", DeviceGroup), 0, 1, Qt::AlignRight);
    device->addWidget(new QLabel("USB Status", DeviceGroup), 1, 1, Qt::AlignRight);
    device->addWidget(new QLabel("RF Source", DeviceGroup), 2, 1, Qt::AlignRight);
    device->addWidget(DeviceStatusField, 0, 2);
    device->addWidget(UsbStatusField, 1, 2);
    device->addWidget(RfSourceField, 2, 2);
    device->setColumnStretch(0, 1);

    // The event filter lets Return or Enter on the list start play.
    ConfigsListView = new QTreeWidget(this);
    ConfigsListView->setObjectName("ConfigsListView");
    ConfigsListView->setRootIsDecorated(false);
    ConfigsListView->setUniformRowHeights(true);
    ConfigsListView->setAllColumnsShowFocus(true);
    ConfigsListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ConfigsListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ConfigsListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ConfigsListView->setContextMenuPolicy(Qt::CustomContextMenu);
    ConfigsListView->setColumnCount(int(std::size(kColumns)));
    QStringList titles;
    for (const Column& c : kColumns) titles << c.title;
    ConfigsListView->setHeaderLabels(titles);
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        if (kColumns[i].width > 0) ConfigsListView->setColumnWidth(i, kColumns[i].width);
    // Only the last column stretches; the width loop in rebuild_list leaves it alone.
    ConfigsListView->header()->setStretchLastSection(true);
    ConfigsListView->installEventFilter(this);

    AddButton = command_button(this, "Add", "AddButton");
    EditButton = command_button(this, "Edit", "EditButton");
    DeleteButton = command_button(this, "Delete", "DeleteButton");
    ClearButton = command_button(this, "Clear", "ClearButton");
    LoadButton = command_button(this, "Open", "LoadButton");
    SaveButton = command_button(this, "Save", "SaveButton");
    ScanButton = command_button(this, "BandScan", "ScanButton");
    PlayButton = command_button(this, "Play", "PlayButton");
    auto* commands = new QVBoxLayout;
    for (QPushButton* b : {AddButton, EditButton, DeleteButton, ClearButton})
        commands->addWidget(b);
    commands->addSpacing(10);
    for (QPushButton* b : {LoadButton, SaveButton}) commands->addWidget(b);
    commands->addSpacing(10);
    commands->addWidget(ScanButton);
    commands->addStretch();
    commands->addWidget(PlayButton);

    auto* middle = new QHBoxLayout;
    middle->addWidget(ConfigsListView, 1);
    middle->addLayout(commands);

    // PLAY's transfer size and thread priority; set when shown, not shown.
    PacketsBox = new QComboBox(this);
    PacketsBox->setObjectName("PacketsBox");
    for (const auto text : kPacketChoices) PacketsBox->addItem(qs(text));
    PacketsBox->setVisible(false);
    PriorityBox = new QComboBox(this);
    PriorityBox->setObjectName("PriorityBox");
    for (const auto text : kPriorityChoices) PriorityBox->addItem(qs(text));
    PriorityBox->setVisible(false);

    // refresh() swaps this icon between Green and Inverted while the timer blinks.
    PlayBitBtn =
        new QPushButton(play_icon(PlayPicture::Green), "PLAY selected configuration", this);
    PlayBitBtn->setObjectName("PlayBitBtn");
    PlayBitBtn->setIconSize(QSize(40, 40));
    PlayBitBtn->setAutoDefault(false);
    PlayBitBtn->setMinimumHeight(56);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PacketsBox);
    bottom->addWidget(PriorityBox);
    bottom->addStretch();
    bottom->addWidget(PlayBitBtn);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DeviceGroup);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    layout->addWidget(StatusBar);
    // The bottom margin is zero so the status bar meets the dialog's edge.
    layout->setContentsMargins(9, 9, 9, 0);

    PopupMenu1 = new QMenu(this);
    PlayItemAction = PopupMenu1->addAction("Play");

    Timer1 = new QTimer(this);
    Timer1->setInterval(kBlinkMs);

    connect(ConfigsListView, &QTreeWidget::itemSelectionChanged, this,
            &TConfigForm::ConfigsListViewSelectItem);
    connect(ConfigsListView, &QTreeWidget::itemDoubleClicked, this,
            &TConfigForm::ConfigsListViewDblClick);
    connect(ConfigsListView, &QTreeWidget::customContextMenuRequested, this,
            &TConfigForm::PopupMenu1Popup);
    connect(PlayItemAction, &QAction::triggered, this, &TConfigForm::PlayItem);
    connect(PlayButton, &QPushButton::clicked, this, &TConfigForm::PlayButtonClick);
    connect(PlayBitBtn, &QPushButton::clicked, this, &TConfigForm::PlayButtonClick);
    connect(AddButton, &QPushButton::clicked, this, &TConfigForm::AddButtonClick);
    connect(EditButton, &QPushButton::clicked, this, &TConfigForm::EditButtonClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TConfigForm::DeleteButtonClick);
    connect(ClearButton, &QPushButton::clicked, this, &TConfigForm::ClearButtonClick);
    connect(LoadButton, &QPushButton::clicked, this, &TConfigForm::LoadButtonClick);
    connect(SaveButton, &QPushButton::clicked, this, &TConfigForm::SaveButtonClick);
    connect(ScanButton, &QPushButton::clicked, this, &TConfigForm::ScanButtonClick);
    connect(Timer1, &QTimer::timeout, this, &TConfigForm::Timer1Timer);
    // activated fires only on a user's choice, so refresh's setCurrentIndex does not feed back
    // into logic_.
    connect(PacketsBox, &QComboBox::activated, this,
            [this](int index) { logic_.set_packets_index(index); });

    resize(820, 460);
}

void TConfigForm::rebuild_list() {
    // Blocking signals stops clear() and item creation from firing itemSelectionChanged, which
    // would push a stale index into logic_.
    const QSignalBlocker block(ConfigsListView);
    ConfigsListView->clear();
    for (const ConfigEntry& e : logic_.entries()) {
        auto* item = new QTreeWidgetItem(ConfigsListView);
        item->setText(0, qs(e.caption));
        for (int k = 0; k < kShownSubItems; ++k) item->setText(k + 1, qs(e.sub[size_t(k)]));
    }
    // The given widths are the least; texts and titles in a larger font
    // widen their column rather than being cut.
    for (int i = 0; i + 1 < int(std::size(kColumns)); ++i) {
        ConfigsListView->resizeColumnToContents(i);
        const int fitted = ConfigsListView->columnWidth(i) + 8;
        ConfigsListView->setColumnWidth(i, std::max(kColumns[i].width, fitted));
    }
    // Records the generation so later refreshes skip the rebuild until the list changes.
    shown_generation_ = logic_.list_generation();
}

void TConfigForm::refresh() {
    if (shown_generation_ != logic_.list_generation()) rebuild_list();
    {
        // Blocked so that mirroring logic_'s selection does not come back as a user selection.
        const QSignalBlocker block(ConfigsListView);
        const int sel = logic_.selected();
        QTreeWidgetItem* want = sel >= 0 ? ConfigsListView->topLevelItem(sel) : nullptr;
        // An index beyond the list also gives a null item and clears the selection.
        if (!want) {
            ConfigsListView->clearSelection();
        } else if (!want->isSelected()) {
            ConfigsListView->setCurrentItem(want);
            want->setSelected(true);
        }
    }

    VersionLabel->setText(qs(logic_.version_label()));
    SerialLabel->setText(qs(logic_.serial_label()));
    DeviceNameLabel->setText(qs(logic_.device_name_label()));
    show_field(DeviceStatusField, logic_.device_status());
    show_field(UsbStatusField, logic_.usb_status());
    RfSourceField->setText(qs(logic_.rf_source()));

    AddButton->setEnabled(logic_.add_enabled());
    EditButton->setEnabled(logic_.edit_enabled());
    DeleteButton->setEnabled(logic_.delete_enabled());
    ClearButton->setEnabled(logic_.clear_enabled());
    // The side Play button needs only a selection, while the large button follows play_enabled().
    PlayButton->setEnabled(logic_.selected() >= 0);
    PlayBitBtn->setEnabled(logic_.play_enabled());
    PlayItemAction->setEnabled(logic_.popup_play_enabled());
    PacketsBox->setCurrentIndex(logic_.packets_index());
    PriorityBox->setCurrentIndex(logic_.priority_index());
    StatusBar->showMessage(qs(logic_.list_path()));

    // The timer starts only when it is not already active, so a running blink keeps its phase.
    if (logic_.timer_running() && !Timer1->isActive()) Timer1->start();
    if (!logic_.timer_running()) Timer1->stop();
    // shown_look_ caches the drawn look, so the icon and style sheet are set only when it changes.
    const int look = logic_.timer_running() && logic_.blink_phase() ? 1 : 0;
    if (look != shown_look_) {
        const PlayPicture picture = look ? PlayPicture::Inverted : PlayPicture::Green;
        PlayBitBtn->setIcon(play_icon(picture));
        PlayBitBtn->setStyleSheet(play_button_style(picture));
        shown_look_ = look;
    }

    // closing_ keeps an acceptance seen during done() from calling done() again.
    if (logic_.accepted() && !closing_) done(QDialog::Accepted);
}

void TConfigForm::ShowActiveConfiguration(int index) {
    logic_.show_active_configuration(index);
    refresh();
}

// Later shows, such as after a minimise, skip FormShow.
void TConfigForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_once_) {
        shown_once_ = true;
        FormShow();
    }
}

void TConfigForm::FormShow() {
    logic_.form_show();
    refresh();
    // ensure_visible() is read after form_show(), which may have set it.
    if (logic_.ensure_visible() >= 0)
        ConfigsListView->scrollToItem(ConfigsListView->topLevelItem(logic_.ensure_visible()));
}

// Consumes Return and Enter on the list; every other event goes to QDialog.
bool TConfigForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ConfigsListView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            PlayButtonClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// closing_ makes close_query run once, whether done() comes from refresh or from the user closing
// the dialog.
void TConfigForm::done(int result) {
    if (!closing_) {
        closing_ = true;
        Timer1->stop();
        logic_.close_query();
    }
    QDialog::done(result);
}

void TConfigForm::ConfigsListViewSelectItem() {
    const QList<QTreeWidgetItem*> items = ConfigsListView->selectedItems();
    // An empty selection is passed to logic_ as -1.
    logic_.select(items.isEmpty() ? -1 : ConfigsListView->indexOfTopLevelItem(items.first()));
    refresh();
}

void TConfigForm::ConfigsListViewDblClick() {
    PlayButtonClick();
}
void TConfigForm::PlayItem() {
    PlayButtonClick();
}

void TConfigForm::PlayButtonClick() {
    // Repainting at once shows the greyed button before play() blocks; refresh() then sets the
    // button from play_enabled().
    PlayBitBtn->setEnabled(false);  // greyed while the tuning runs
    PlayBitBtn->repaint();
    logic_.play();
    refresh();
}

void TConfigForm::AddButtonClick() {
    // Disabled for the duration of add(); refresh() restores it from add_enabled().
    AddButton->setEnabled(false);
    logic_.add();
    refresh();
}

void TConfigForm::EditButtonClick() {
    logic_.edit();
    refresh();
}

void TConfigForm::DeleteButtonClick() {
    logic_.remove_selected();
    refresh();
}

void TConfigForm::ClearButtonClick() {
    logic_.clear();
    refresh();
}

void TConfigForm::LoadButtonClick() {
    logic_.open();
    refresh();
}

void TConfigForm::SaveButtonClick() {
    logic_.save();
    refresh();
}

void TConfigForm::ScanButtonClick() {
    {
        const QSignalBlocker block(ConfigsListView);
        ConfigsListView->clearSelection();
    }
    logic_.select(-1);
    refresh();
    // Without a scan callback the handler stops after clearing the selection.
    if (!band_scan) return;
    // Rows arrive only when the scan dialog is accepted; the refresh after it shows them.
    if (const std::optional<ScannedRows> rows = band_scan()) logic_.add_scanned(*rows);
    refresh();
}

void TConfigForm::PopupMenu1Popup(const QPoint& pos) {
    // Re-read here because logic_ may have changed since the last refresh.
    PlayItemAction->setEnabled(logic_.popup_play_enabled());
    // pos is in viewport coordinates, so it is mapped from the viewport, not the tree widget.
    PopupMenu1->popup(ConfigsListView->viewport()->mapToGlobal(pos));
}

void TConfigForm::Timer1Timer() {
    logic_.timer_tick();
    refresh();
}

}  // namespace zentrio::frontend
