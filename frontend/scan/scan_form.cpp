/*
 * The band scan window's widget side: it builds the controls, reshapes the parameter fields from
 * scan_form for the chosen standard, turns the typed texts into a ScanSetup through scan_setup,
 * and starts a ScanThread. The thread's step and found events reach the main thread as posted
 * calls. They move the progress bar and seek label and append each channel both to rows_ and to
 * the tree, which must stay in the same order because checked_rows pairs them by index.
 * scan_finished or done waits for the thread and drops it. filling_ mutes the itemChanged handler
 * while the code itself sets check states, and a check box in the header toggles all rows at once.
 */
#include "frontend/scan/scan_form.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frontend/configurations/tuning.h"
#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {

// The list's header with a check box in its first column.
class CheckHeader : public QHeaderView {
  public:
    // Sections are made clickable so the header receives mouse presses; the check box is painted
    // by hand rather than being a child widget.
    explicit CheckHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setSectionsClickable(true);
    }
    // Called when a press lands on the box in section 0; the header never flips checked itself,
    // the owner does that through set_checked.
    std::function<void()> clicked;
    bool checked = false;
    // The box exists only as painting in paintSection, so the viewport must be repainted before a
    // new state shows.
    void set_checked(bool on) {
        checked = on;
        viewport()->update();
    }

  protected:
    // The normal section is drawn under a saved and restored painter state, then only logical
    // section 0 gets a check box indicator on top at check_rect.
    void paintSection(QPainter* p, const QRect& rect, int logical) const override {
        p->save();
        QHeaderView::paintSection(p, rect, logical);
        p->restore();
        if (logical != 0) return;
        QStyleOptionButton box;
        box.rect = check_rect(rect);
        box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p);
    }
    // A press on the box in section 0 while enabled goes to clicked and is consumed, so it never
    // also counts as a section click; any other press goes to the base handler. The hit rectangle
    // is rebuilt from the section's viewport position, so it follows scrolling and resizing.
    void mousePressEvent(QMouseEvent* e) override {
        const int logical = logicalIndexAt(e->pos());
        if (logical == 0 && isEnabled() &&
            check_rect(QRect(sectionViewportPosition(0), 0, sectionSize(0), height()))
                .contains(e->pos())) {
            if (clicked) clicked();
            return;
        }
        QHeaderView::mousePressEvent(e);
    }

  private:
    // A square of the style's indicator width, 4 pixels in from the section's left edge and
    // centred vertically; with a 13-pixel indicator and a centre at y 10, the top is 10 - 6 = 4
    // and it spans y 4 to 16.
    QRect check_rect(const QRect& section) const {
        const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth);
        return {section.left() + 4, section.center().y() - side / 2, side, side};
    }
};

namespace {

// One tick flips the Scan button's highlight, so a full on-off cycle of the blink takes a second.
constexpr int kBlinkMs = 500;
struct Column {
    const char* title;
    int width;
};
// Titles and design widths of the seven list columns; column 0 holds the row number and its check
// box.
constexpr Column kColumns[] = {{"\xE2\x84\x96", 45}, {"Standard", 60}, {"Frequency", 90},
                               {"Bandwidth", 80},    {"RSSI", 60},     {"SSI", 50},
                               {"SQI", 50}};
// The column captioned "Symbol rate" or "Bandwidth" depending on the setup of each scan.
constexpr int kBandwidthColumn = 3;
// Sub-items shown in columns 1 to 6; Flags has no column.
constexpr int kShownSubItems = 6;
// Room beside a cell's text for its margins.
constexpr int kCellPadding = 14;

// The length is passed explicitly because a string_view need not end in a null character.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Maps a front-end standard code to its row in the standard combo; any code not in the table falls
// through to row 4.
int preset_index(int standard) {
    constexpr std::pair<int, int> kPresets[] = {
        {standard::kDvbT, 0}, {standard::kDvbT2, 1}, {standard::kDvbC, 2}, {standard::kDvbS, 3}};
    for (const auto& [code, index] : kPresets)
        if (code == standard) return index;
    return 4;  // DVB-S2
}

}  // namespace

// OK and Scan start disabled; StandardAdvCBoxSelect is called by hand because setCurrentIndex does
// not emit activated, and it is what fills the fields, enables Scan and starts the blink. The step
// is set afterwards since that call never writes it.
TScanForm::TScanForm(FrontEndDriver& driver, const FrontEndStatus& status, QWidget* owner)
    : QDialog(owner), driver_(driver) {
    build();
    OKBitBtn->setEnabled(false);
    ScanBtn->setEnabled(false);
    SeekLabel->setText(QStringLiteral("Press BandScan to begin scanning..."));
    StandardAdvCBox->setCurrentIndex(preset_index(status.standard));
    StandardAdvCBoxSelect();
    StepEdit->setText(QStringLiteral("8"));
}

TScanForm::~TScanForm() {
    thread_.reset();  // aborts and joins a scan still running
}

// Every control gets this dialog or the group as its Qt parent, so Qt deletes them; the object
// names let tests look controls up.
void TScanForm::build() {
    setWindowTitle(QStringLiteral("RF Auto BandScan"));
    setObjectName(QStringLiteral("TScanForm"));
    resize(620, 560);

    StandardAdvCBox = new QComboBox(this);
    StandardAdvCBox->setObjectName(QStringLiteral("StandardAdvCBox"));
    for (const StandardChoice& c : kStandardChoices) StandardAdvCBox->addItem(qs(c.text));
    connect(StandardAdvCBox, &QComboBox::activated, this, &TScanForm::StandardAdvCBoxSelect);

    ParamsGroup = new QGroupBox(QStringLiteral("Parameters"), this);
    ParamsGroup->setObjectName(QStringLiteral("ParamsGroup"));
    auto* g = new QGridLayout(ParamsGroup);
    // Puts a new label at cell (r, c) and the field at (r, c + 1); the label pointer is taken by
    // reference so the member is filled in.
    auto row = [&](int r, int c, QLabel*& label, QWidget* field) {
        label = new QLabel(ParamsGroup);
        g->addWidget(label, r, c);
        g->addWidget(field, r, c + 1);
    };
    RangeStartEdit = new QLineEdit(ParamsGroup);
    RangeStopEdit = new QLineEdit(ParamsGroup);
    BandwidthCBox = new QComboBox(ParamsGroup);
    StepEdit = new QLineEdit(ParamsGroup);
    SrMinEdit = new QLineEdit(ParamsGroup);
    SrMaxEdit = new QLineEdit(ParamsGroup);
    LockModeCBox = new QComboBox(ParamsGroup);
    for (std::string_view m : kT2LockModes) LockModeCBox->addItem(qs(m));
    PolarizationCBox = new QComboBox(ParamsGroup);
    for (std::string_view p : kScanPolarisations) PolarizationCBox->addItem(qs(p));
    BandCBox = new QComboBox(ParamsGroup);
    for (std::string_view b : kScanBands) BandCBox->addItem(qs(b));
    RangeStartEdit->setObjectName(QStringLiteral("RangeStartEdit"));
    RangeStopEdit->setObjectName(QStringLiteral("RangeStopEdit"));
    StepEdit->setObjectName(QStringLiteral("StepEdit"));
    row(0, 0, StartLabel, RangeStartEdit);
    row(1, 0, StopLabel, RangeStopEdit);
    row(0, 2, BandwidthLabel, BandwidthCBox);
    row(1, 2, StepLabel, StepEdit);
    // The symbol-rate pair shares grid cells with bandwidth and step, so which of them shows is
    // decided per standard in StandardAdvCBoxSelect.
    row(0, 2, SrMinLabel, SrMinEdit);
    row(1, 2, SrMaxLabel, SrMaxEdit);
    row(2, 2, LockModeLabel, LockModeCBox);
    row(2, 0, PolarizationLabel, PolarizationCBox);
    row(3, 0, BandLabel, BandCBox);
    BandwidthLabel->setText(QStringLiteral("Bandwidth"));
    StepLabel->setText(QStringLiteral("Step (MHz)"));
    SrMinLabel->setText(QStringLiteral("Symbol rate min (Mbps)"));
    SrMaxLabel->setText(QStringLiteral("Symbol rate max (Mbps)"));
    LockModeLabel->setText(QStringLiteral("Lock mode"));
    PolarizationLabel->setText(QStringLiteral("Polarization"));
    BandLabel->setText(QStringLiteral("Band"));

    ScanBtn = new QPushButton(QStringLiteral("Start BandScan"), this);
    ScanBtn->setObjectName(QStringLiteral("ScanBtn"));
    AbortBitBtn = new QPushButton(QStringLiteral("Abort"), this);
    AbortBitBtn->setObjectName(QStringLiteral("AbortBitBtn"));
    // Abort is visible only while a scan runs: shown in ScanBtnClick, hidden again in
    // scan_finished.
    AbortBitBtn->hide();
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    SeekLabel = new QLabel(this);
    SeekLabel->setObjectName(QStringLiteral("SeekLabel"));

    ChannelsListView = new QTreeWidget(this);
    ChannelsListView->setObjectName(QStringLiteral("ChannelsListView"));
    header_ = new CheckHeader(ChannelsListView);
    ChannelsListView->setHeader(header_);
    ChannelsListView->setRootIsDecorated(false);
    ChannelsListView->setAllColumnsShowFocus(true);
    ChannelsListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ChannelsListView->setColumnCount(int(std::size(kColumns)));
    QStringList titles;
    for (const Column& c : kColumns) titles << QString::fromUtf8(c.title);
    ChannelsListView->setHeaderLabels(titles);
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        ChannelsListView->setColumnWidth(i, kColumns[i].width + (i == 0 ? 20 : 0));
    header_->clicked = [this] { HeaderCheckClick(); };
    // itemChanged also fires when the code sets texts or check states, hence the filling_ guard in
    // the handler.
    connect(ChannelsListView, &QTreeWidget::itemChanged, this,
            &TScanForm::ChannelsListViewItemChecked);
    FoundLabel = new QLabel(this);
    FoundLabel->setObjectName(QStringLiteral("FoundLabel"));

    OKBitBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBitBtn->setObjectName(QStringLiteral("OKBitBtn"));
    CancelBitBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBitBtn->setObjectName(QStringLiteral("CancelBitBtn"));
    connect(ScanBtn, &QPushButton::clicked, this, &TScanForm::ScanBtnClick);
    connect(AbortBitBtn, &QPushButton::clicked, this, &TScanForm::AbortBitBtnClick);
    connect(OKBitBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBitBtn, &QPushButton::clicked, this, &TScanForm::CancelBitBtnClick);
    // With autoDefault off, Enter in a line edit presses no button, so it can neither start a scan
    // nor close the window.
    for (QPushButton* b : {ScanBtn, AbortBitBtn, OKBitBtn, CancelBitBtn}) b->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Standard"), this));
    top->addWidget(StandardAdvCBox);
    top->addStretch();
    auto* run = new QHBoxLayout;
    run->addWidget(ScanBtn);
    run->addWidget(AbortBitBtn);
    run->addWidget(ProgressBar1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(FoundLabel, 1);
    bottom->addWidget(OKBitBtn);
    bottom->addWidget(CancelBitBtn);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(ParamsGroup);
    v->addLayout(run);
    v->addWidget(SeekLabel);
    v->addWidget(ChannelsListView, 1);
    v->addLayout(bottom);

    // Only connected here; set_blink starts and stops it.
    Timer1.setInterval(kBlinkMs);
    connect(&Timer1, &QTimer::timeout, this, &TScanForm::Timer1Timer);
}

// Overwrites the labels and the range texts with the standard's defaults, discarding what was
// typed, and rebuilds the bandwidth combo. The symbol rates, polarisation and band are reset only
// when the standard shows them.
void TScanForm::StandardAdvCBoxSelect() {
    const ScanForm f = scan_form(StandardAdvCBox->currentIndex());
    StartLabel->setText(QString::fromStdString(f.start_label));
    StopLabel->setText(QString::fromStdString(f.stop_label));
    RangeStartEdit->setText(QString::fromStdString(f.start));
    RangeStopEdit->setText(QString::fromStdString(f.stop));
    BandwidthCBox->clear();
    for (std::string_view b : f.bandwidths) BandwidthCBox->addItem(qs(b));
    BandwidthCBox->setCurrentIndex(f.bandwidth_index);
    const bool bandwidth = !f.bandwidths.empty();
    BandwidthLabel->setVisible(bandwidth);
    BandwidthCBox->setVisible(bandwidth);
    // The step keeps its value while DVB-T2 hides it.
    StepLabel->setVisible(f.step);
    StepEdit->setVisible(f.step);
    // The casts give the initializer list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(SrMinLabel), static_cast<QWidget*>(SrMinEdit),
                       static_cast<QWidget*>(SrMaxLabel), static_cast<QWidget*>(SrMaxEdit)})
        w->setVisible(f.symbol_rates);
    if (f.symbol_rates) {
        SrMinEdit->setText(QString::fromStdString(f.symbol_rate_min));
        SrMaxEdit->setText(QString::fromStdString(f.symbol_rate_max));
    }
    LockModeLabel->setVisible(f.lock_mode);
    LockModeCBox->setVisible(f.lock_mode);
    for (QWidget* w :
         {static_cast<QWidget*>(PolarizationLabel), static_cast<QWidget*>(PolarizationCBox),
          static_cast<QWidget*>(BandLabel), static_cast<QWidget*>(BandCBox)})
        w->setVisible(f.polarisation_and_band);
    if (f.polarisation_and_band) {
        PolarizationCBox->setCurrentIndex(0);
        BandCBox->setCurrentIndex(0);
    }
    ScanBtn->setEnabled(true);
    set_blink(true);
}

// Reads every control, hidden ones included; scan_setup decides which of them count for the chosen
// standard.
ScanFields TScanForm::fields() const {
    ScanFields f;
    f.standard_index = StandardAdvCBox->currentIndex();
    f.range_start = RangeStartEdit->text().toStdString();
    f.range_stop = RangeStopEdit->text().toStdString();
    f.bandwidth_index = BandwidthCBox->currentIndex();
    f.step = StepEdit->text().toStdString();
    f.symbol_rate_min = SrMinEdit->text().toStdString();
    f.symbol_rate_max = SrMaxEdit->text().toStdString();
    f.lock_mode_index = LockModeCBox->currentIndex();
    f.polarisation_index = PolarizationCBox->currentIndex();
    f.band_index = BandCBox->currentIndex();
    return f;
}

// Stopping also clears the phase and the style sheet, so the button is never left in its
// highlighted colour.
void TScanForm::set_blink(bool on) {
    if (on) {
        Timer1.start();
    } else {
        Timer1.stop();
        blink_phase_ = false;
        ScanBtn->setStyleSheet(QString());
    }
}

// Each tick alternates between the highlighted style and the default style.
void TScanForm::Timer1Timer() {
    blink_phase_ = !blink_phase_;
    ScanBtn->setStyleSheet(
        blink_phase_ ? QStringLiteral("QPushButton { background: #3c8dde; color: white; }")
                     : QString());
}

// With a sink set, no modal box opens; otherwise a warning box titled like the window.
void TScanForm::message(const QString& text) {
    if (message_) {
        message_(text);
        return;
    }
    QMessageBox::warning(this, windowTitle(), text);
}

// Returns at once while a thread exists, so a second click cannot start a second scan. The
// controls are locked and rows_ is emptied together with the list, keeping tree index and rows_
// index in step.
void TScanForm::ScanBtnClick() {
    if (thread_) return;
    header_->set_checked(false);
    set_blink(false);
    ScanBtn->setEnabled(false);
    ParamsGroup->setEnabled(false);
    StandardAdvCBox->setEnabled(false);
    filling_ = true;
    ChannelsListView->clear();
    filling_ = false;
    rows_.clear();
    ChannelsListView->setEnabled(false);
    OKBitBtn->setEnabled(false);

    std::string error;
    const std::optional<ScanSetup> setup = scan_setup(fields(), &error);
    // On a wrong field the parameters, standard combo and Scan are unlocked again, while the list
    // stays empty and disabled and OK stays off.
    if (!setup) {
        QApplication::beep();
        message(QString::fromStdString(error));
        ParamsGroup->setEnabled(true);
        StandardAdvCBox->setEnabled(true);
        ScanBtn->setEnabled(true);
        return;
    }
    setup_ = *setup;
    ChannelsListView->headerItem()->setText(kBandwidthColumn, setup_.symbol_rate_column
                                                                  ? QStringLiteral("Symbol rate")
                                                                  : QStringLiteral("Bandwidth"));
    ChannelsListView->setEnabled(true);
    AbortBitBtn->show();
    ProgressBar1->setEnabled(true);
    // The maximum is never below the minimum, so the range cannot be inverted; with min 474 and
    // max 0 the bar spans 474 to 474.
    ProgressBar1->setRange(setup_.progress_min, std::max(setup_.progress_min, setup_.progress_max));
    ProgressBar1->setValue(setup_.progress_min);
    FoundLabel->clear();

    ScanEvents events;
    // Guards the posted calls: once the dialog is destroyed the QPointer reads null and post drops
    // them.
    QPointer<TScanForm> self(this);
    // The handlers capture this directly; they run only through post, on the main thread, while
    // the dialog is alive.
    events.step = [this](int frequency) {
        SeekLabel->setText(QString::fromStdString(seek_label(setup_.standard, frequency)));
        ProgressBar1->setValue(progress_position(setup_, frequency));
    };
    events.found = [this](const ScanRow& row) { add_row(row); };
    // Posted calls die with the window.
    PostToMain post = [self](std::function<void()> fn) {
        if (self) QMetaObject::invokeMethod(self.data(), std::move(fn), Qt::QueuedConnection);
    };
    // thread_ being non-null is what scanning() and the guard at the top of this method test; the
    // done callback ends up in scan_finished, which releases it.
    thread_ = std::make_unique<ScanThread>(driver_, setup_, post, events,
                                           [this](const ScanOutcome& o) { scan_finished(o); });
}

// The row goes into rows_ before its tree item so tree index i always matches rows_[i]. The check
// state is set under filling_ so OK is not re-evaluated for each new row.
void TScanForm::add_row(const ScanRow& row) {
    rows_.push_back(row);
    filling_ = true;
    auto* item = new QTreeWidgetItem(ChannelsListView);
    item->setText(0, QString::number(row.number));
    // Only the first six texts get columns; the seventh, Flags, stays in rows_ and still reaches
    // checked_rows.
    for (int c = 0; c < kShownSubItems; ++c)
        item->setText(c + 1, QString::fromStdString(row.sub[size_t(c)]));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    filling_ = false;
    // A column is widened where a text needs more than its design width.
    const QFontMetrics metrics(ChannelsListView->font());
    // Columns only grow: a frequency text 95 pixels wide needs 95 + 14 = 109, which replaces a
    // width of 90, while a narrower text changes nothing.
    for (int c = 1; c < ChannelsListView->columnCount(); ++c) {
        const int need = metrics.horizontalAdvance(item->text(c)) + kCellPadding;
        if (need > ChannelsListView->columnWidth(c)) ChannelsListView->setColumnWidth(c, need);
    }
    FoundLabel->setText(QStringLiteral("Channels found: %1").arg(rows_.size()));
}

// Waits for the thread before releasing it, then unlocks the parameters. If done already released
// the thread, thread_ is null and only the window is updated.
void TScanForm::scan_finished(const ScanOutcome& o) {
    if (thread_) {
        thread_->wait_for();
        thread_.reset();
    }
    AbortBitBtn->hide();
    ParamsGroup->setEnabled(true);
    StandardAdvCBox->setEnabled(true);
    ScanBtn->setEnabled(true);
    // A refused seek leaves the list empty and the found line untouched; only the seek label
    // reports it.
    if (o.refused) {
        SeekLabel->setText(QStringLiteral("The front end refused the channel seek."));
        ProgressBar1->setEnabled(false);
        return;
    }
    FoundLabel->setText(QString::fromStdString(scan_result_text(o.found, o.aborted)));
    // The bar drops back to its minimum only for an abort with nothing found; a finished scan, or
    // an abort after finding channels, shows it full.
    ProgressBar1->setValue(o.found == 0 && o.aborted ? ProgressBar1->minimum()
                                                     : ProgressBar1->maximum());
    ProgressBar1->setEnabled(false);
    // Found channels all start checked, the header box too, and OK is enabled.
    if (o.found > 0) {
        set_all_checked(true);
        header_->set_checked(true);
        OKBitBtn->setEnabled(true);
    }
}

// Only raises the flag; the thread stops within one seek step and the posted scan_finished does
// the cleanup.
void TScanForm::AbortBitBtnClick() {
    if (thread_) thread_->abort();
}

// reject goes through done, which waits for the aborted thread.
void TScanForm::CancelBitBtnClick() {
    AbortBitBtnClick();
    reject();
}

// OK, Cancel and closing the window all pass here, so the thread is aborted and joined before the
// dialog can close.
void TScanForm::done(int result) {
    if (thread_) {
        thread_->abort();
        thread_->wait_for();
        thread_.reset();
    }
    QDialog::done(result);
}

// States are set under filling_, then the OK check runs once for the whole list.
void TScanForm::set_all_checked(bool on) {
    filling_ = true;
    for (int i = 0; i < ChannelsListView->topLevelItemCount(); ++i)
        ChannelsListView->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
    ChannelsListViewItemChecked();
}

// Toggles from the header's own state, not from the rows, so mixed rows all become the new state.
void TScanForm::HeaderCheckClick() {
    const bool on = !header_->checked;
    header_->set_checked(on);
    set_all_checked(on);
}

// OK is enabled exactly when at least one row is checked; skipped while the code itself is filling
// or setting checks.
void TScanForm::ChannelsListViewItemChecked() {
    if (filling_) return;
    bool any = false;
    for (int i = 0; i < ChannelsListView->topLevelItemCount(); ++i)
        any = any || ChannelsListView->topLevelItem(i)->checkState(0) == Qt::Checked;
    OKBitBtn->setEnabled(any);
}

// Stops at the shorter of the tree and rows_, so a mismatch cannot index past rows_.
std::vector<std::array<std::string, ConfigEntry::FieldCount>> TScanForm::checked_rows() const {
    std::vector<std::array<std::string, ConfigEntry::FieldCount>> out;
    for (int i = 0; i < ChannelsListView->topLevelItemCount() && size_t(i) < rows_.size(); ++i)
        if (ChannelsListView->topLevelItem(i)->checkState(0) == Qt::Checked)
            out.push_back(rows_[size_t(i)].sub);
    return out;
}

}  // namespace zentrio::frontend
