/*
 * Builds the "RF" tab's widgets and copies into them what RfDisplay holds, owning both the
 * RfShared hand-over and the RfDisplay. The constructor builds five boxes and the views widget in
 * a grid inside a scroll area, then arranges the page for no standard and puts it at rest. On each
 * refresh update_rf_display lets the display refresh its facts first, rearranges the boxes if
 * asked, then writes parameters, indicators and, for DVB-T2, the T2 boxes. Those hand the PLPs to
 * the "RF T2" tab while it is shown. RfT2Page shows one PLP picked with a spin box and reads a
 * newly picked PLP straight from the driver.
 */
#include "frontend/rf/rf_page.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

// Sizes here are given at 96 DPI; build_plp_info scales them by logicalDpiX()/96, so the default
// width 66 becomes 99 at 144 DPI.
constexpr int kDesignDpi = 96;
constexpr int kPlpHeaderHeight = 44;
constexpr int kPlpDefaultWidth = 66;
// Room beside a header word for the section's margins.
constexpr int kPlpTitlePadding = 14;
// Design widths of the PLP columns (0: the default width).
constexpr int kPlpWidths[15] = {35, 45, 40, 50, 40, 77, 0, 0, 0, 64, 45, 40, 70, 40, 0};
const QColor kRed(255, 0, 0), kYellow(255, 255, 0), kGreen(0, 255, 0);

// Passes the length explicitly, so the view needs no terminating null.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QLineEdit* make_field(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setMinimumWidth(90);
    return e;
}

// Text and style sheet are written only when they differ, so a refresh that changes nothing does
// not restyle or repaint the field.
void set_field(QLineEdit* e, const std::string& text, RfColour colour = RfColour::Window) {
    const QString t = QString::fromStdString(text);
    if (e->text() != t) e->setText(t);
    // Window clears the sheet; any other colour becomes a six-digit hex background padded with
    // zeros, e.g. 0xFF00 gives "#00ff00".
    const QString sheet = colour == RfColour::Window
                              ? QString()
                              : QStringLiteral("QLineEdit { background: #%1; color: black; }")
                                    .arg(rf_colour_rgb(colour), 6, 16, QLatin1Char('0'));
    if (e->styleSheet() != sheet) e->setStyleSheet(sheet);
}

// A page's contents in a frameless scroll area filling it: on a screen too
// small for the boxes they scroll rather than being cut, and where there
// is room they fill the page as before.
QWidget* scrolled_content(QWidget* page, const char* name) {
    // The content starts without a parent; setWidget below gives it to the area.
    auto* content = new QWidget;
    content->setObjectName(QLatin1String(name));
    auto* area = new QScrollArea(page);
    area->setObjectName(QLatin1String(name) + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    // Resizable, so the content grows to the area's size when the page is larger than the boxes
    // need.
    area->setWidgetResizable(true);
    area->setWidget(content);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(area);
    return content;
}

QGroupBox* box(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QGroupBox(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Colour steps of the meters: signal strength and quality go red, yellow
// and green; the others keep one colour.
std::vector<LedBarMeter::ColourStep> meter_steps(Indicator i) {
    switch (i) {
        case Indicator::Ssi:
        case Indicator::Sqi:
            // RSSI turns green at 50, the strength and quality meters at 55.
            return {{-2, kRed}, {30, kYellow}, {55, kGreen}};
        case Indicator::Rssi:
            return {{-2, kRed}, {30, kYellow}, {50, kGreen}};
        default:
            return {};
    }
}

// Indexed in Indicator order, like kIndicatorSpecs; the value labels take these names with "Label"
// appended.
const char* const kMeterNames[kIndicators] = {"SSI_LedMatrix", "SQI_LedMatrix", "RSSI_LedMatrix",
                                              "CN_LedMatrix",  "MER_LedMatrix", "FO_LedMatrix",
                                              "IF_LedMatrix",  "TO_LedMatrix"};

}  // namespace

// shared_ is declared before display_, so it exists when display_ is built with a reference to it.
RfPage::RfPage(QWidget* parent)
    : QWidget(parent),
      shared_(std::make_unique<RfShared>()),
      display_(std::make_unique<RfDisplay>(*shared_)) {
    setObjectName(QStringLiteral("RFPage"));
    // content_ must exist before the builders below, which all parent their boxes to it.
    content_ = scrolled_content(this, "RFContent");
    IndicatorsBox = build_indicators();
    DVBParamsBox = build_parameters();
    T2StatusBox = build_t2_status();
    T2FEFBox = build_t2_fef();
    PLPInfoBox = build_plp_info();
    views_ = new RfViewsWidget(*shared_, *display_, content_);

    auto* t2 = new QVBoxLayout;
    t2->setSpacing(10);
    t2->addWidget(T2StatusBox);
    t2->addWidget(T2FEFBox);
    t2->addStretch();
    auto* grid = new QGridLayout(content_);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(13);
    grid->setVerticalSpacing(10);
    // Row 0 holds indicators, parameters and the T2 column; the PLP box spans columns 0 to 2 of
    // row 1, and the views span both rows in column 3, the only column that stretches.
    grid->addWidget(IndicatorsBox, 0, 0, Qt::AlignTop);
    grid->addWidget(DVBParamsBox, 0, 1, Qt::AlignTop);
    grid->addLayout(t2, 0, 2);
    grid->addWidget(PLPInfoBox, 1, 0, 1, 3);
    grid->addWidget(views_, 0, 3, 2, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(1, 1);
    // Standard -1 with no configuration shows the T2 boxes; set_idle then puts the meters at rest
    // and fills "---".
    arrange_rf_page(-1, false);
    set_idle();
}

RfPage::~RfPage() = default;

void RfPage::set_rf_compact(bool compact, int dpi) {
    compact_ = compact;
    // Meter height and cells, field height and row gap of both forms.
    constexpr int kMeterHeight[2] = {310, 245}, kCells[2] = {100, 80};
    constexpr int kFieldHeight[2] = {21, 19}, kRowGap[2] = {4, 0};
    const int form = compact ? 1 : 0;
    // Rounds to nearest: a 310 meter at 120 DPI gives (37200 + 48) / 96 = 388; long long keeps v *
    // dpi from overflowing.
    const auto scale = [dpi](int v) { return int((static_cast<long long>(v) * dpi + 48) / 96); };
    for (LedBarMeter* m : meters) {
        m->set_cells(kCells[form]);
        m->setMaximumHeight(scale(kMeterHeight[form]));
    }
    // findChildren also reaches WrongPacketsEdit, and the button is set to the same height just
    // below, so the last row lines up with the fields.
    for (QGroupBox* b : {DVBParamsBox, T2StatusBox, T2FEFBox}) {
        if (auto* grid = qobject_cast<QGridLayout*>(b->layout()))
            grid->setVerticalSpacing(scale(kRowGap[form]));
        for (QLineEdit* e : b->findChildren<QLineEdit*>())
            e->setFixedHeight(scale(kFieldHeight[form]));
    }
    ResetBitBtn->setFixedHeight(scale(kFieldHeight[form]));
}

void RfPage::place_views(QWidget* host) {
    if (host) {
        // Already in this host: adding it again is skipped.
        if (views_->parentWidget() == host) return;
        // A host without a layout gets a margin-less one, so the views fill it.
        if (!host->layout()) {
            auto* v = new QVBoxLayout(host);
            v->setContentsMargins(0, 0, 0, 0);
        }
        host->layout()->addWidget(views_);
    } else {
        auto* grid = qobject_cast<QGridLayout*>(content_->layout());
        // Returns when content_ has no grid or the views are already back; otherwise they return
        // to the cell the constructor gave them.
        if (!grid || views_->parentWidget() == content_) return;
        grid->addWidget(views_, 0, 3, 2, 1);
    }
    // Moving a widget to another parent leaves it hidden, hence the explicit show.
    views_->show();
}

std::vector<QGroupBox*> RfPage::boxes() const {
    // The PLP box is not among them.
    return {IndicatorsBox, DVBParamsBox, T2FEFBox, T2StatusBox};
}

void RfPage::set_front_end(std::function<FrontEndDriver*()> front_end) {
    front_end_ = std::move(front_end);
}

void RfPage::set_t2_page(RfT2Page* page, std::function<bool()> shown) {
    t2_page_ = page;
    t2_page_shown_ = std::move(shown);
}

QGroupBox* RfPage::build_indicators() {
    QGroupBox* b = box(content_, "IndicatorsBox", " Indicators ");
    auto* grid = new QGridLayout(b);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    // One column per indicator: name in row 0, meter in row 1, value text in row 2; meters and
    // meter_labels are kept for show_indicators and set_rf_compact.
    for (size_t k = 0; k < kIndicators; ++k) {
        const IndicatorSpec& spec = kIndicatorSpecs[k];
        auto* name = new QLabel(qs(spec.name), b);
        name->setAlignment(Qt::AlignCenter);
        auto* meter = new LedBarMeter(b);
        meter->setObjectName(QLatin1String(kMeterNames[k]));
        meter->set_range(spec.min, spec.max);
        meter->set_colour_steps(meter_steps(Indicator(k)));
        auto* value = new QLabel(b);
        value->setObjectName(QLatin1String(kMeterNames[k]) + QStringLiteral("Label"));
        value->setAlignment(Qt::AlignCenter);
        // Room for "-1000 KHz" and "100 dBµV" under a narrow meter.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-1000 KHz")));
        grid->addWidget(name, 0, int(k), Qt::AlignHCenter);
        grid->addWidget(meter, 1, int(k), Qt::AlignHCenter);
        grid->addWidget(value, 2, int(k), Qt::AlignHCenter);
        meters[k] = meter;
        meter_labels[k] = value;
    }
    return b;
}

QGroupBox* RfPage::build_parameters() {
    QGroupBox* b = box(content_, "DVBParamsBox", " DVB parameters ");
    auto* grid = new QGridLayout(b);
    grid->setVerticalSpacing(4);
    // All rows are built once; show_parameters hides those the current standard does not use.
    for (size_t k = 0; k < kParameterRows; ++k) {
        parameter_labels[k] = new QLabel(b);
        parameter_fields[k] = make_field(b);
        grid->addWidget(parameter_labels[k], int(k), 0);
        grid->addWidget(parameter_fields[k], int(k), 1);
    }
    ResetBitBtn = new QPushButton(QStringLiteral("Wrong packets"), b);
    ResetBitBtn->setObjectName(QStringLiteral("ResetBitBtn"));
    ResetBitBtn->setToolTip(QStringLiteral("Reset uncorrect packets count"));
    connect(ResetBitBtn, &QPushButton::clicked, this, &RfPage::ResetBitBtnClick);
    WrongPacketsEdit = make_field(b);
    WrongPacketsEdit->setObjectName(QStringLiteral("WrongPacketsEdit"));
    grid->addWidget(ResetBitBtn, int(kParameterRows), 0);
    grid->addWidget(WrongPacketsEdit, int(kParameterRows), 1);
    // The stretch row under the button keeps the rows packed at the top of the box.
    grid->setRowStretch(int(kParameterRows) + 1, 1);
    return b;
}

QGroupBox* RfPage::build_t2_status() {
    QGroupBox* b = box(content_, "T2StatusBox", " T2 Status ");
    auto* grid = new QGridLayout(b);
    grid->setVerticalSpacing(4);
    // The field count comes from the array size, and kT2StatusLabels must have at least as many
    // entries.
    for (size_t k = 0; k < t2_status_fields.size(); ++k) {
        grid->addWidget(new QLabel(qs(kT2StatusLabels[k]), b), int(k), 0);
        t2_status_fields[k] = make_field(b);
        grid->addWidget(t2_status_fields[k], int(k), 1);
    }
    return b;
}

QGroupBox* RfPage::build_t2_fef() {
    QGroupBox* b = box(content_, "T2FEFBox", " T2 FEF ");
    auto* grid = new QGridLayout(b);
    grid->setVerticalSpacing(4);
    for (size_t k = 0; k < t2_fef_fields.size(); ++k) {
        grid->addWidget(new QLabel(qs(kT2FefLabels[k]), b), int(k), 0);
        t2_fef_fields[k] = make_field(b);
        grid->addWidget(t2_fef_fields[k], int(k), 1);
    }
    return b;
}

QGroupBox* RfPage::build_plp_info() {
    QGroupBox* b = box(content_, "PLPInfoBox", " PLP Info ");
    // Starts with no rows; show_t2 sets the row count from the facts.
    PLPGrid = new QTableWidget(0, int(kPlpColumns.size()), b);
    PLPGrid->setObjectName(QStringLiteral("PLPGrid"));
    PLPGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PLPGrid->setSelectionMode(QAbstractItemView::NoSelection);
    PLPGrid->verticalHeader()->hide();
    QStringList titles;
    for (std::string_view t : kPlpColumns) titles << qs(t);
    PLPGrid->setHorizontalHeaderLabels(titles);
    const double scale = double(logicalDpiX()) / kDesignDpi;
    QHeaderView* h = PLPGrid->horizontalHeader();
    h->setDefaultSectionSize(int(std::lround(kPlpDefaultWidth * scale)));
    h->setFixedHeight(int(std::lround(kPlpHeaderHeight * scale)));
    h->setDefaultAlignment(Qt::Alignment(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));
    // Titles wrap between words: a column is at least as wide as its
    // longest word in the header's font, wider than the design if need be.
    const QFontMetrics title_metrics(h->font());
    for (int c = 0; c < int(kPlpColumns.size()); ++c) {
        // A design width of 0 means the default 66. E.g. design 35 at 96 DPI with a widest word of
        // 40 px gives max(35, 54) = 54.
        const int design = kPlpWidths[c] ? kPlpWidths[c] : kPlpDefaultWidth;
        int widest_word = 0;
        for (const QString& word : qs(kPlpColumns[size_t(c)]).split(QLatin1Char(' ')))
            widest_word = std::max(widest_word, title_metrics.horizontalAdvance(word));
        PLPGrid->setColumnWidth(
            c, std::max(int(std::lround(design * scale)), widest_word + kPlpTitlePadding));
    }
    // The last column takes any spare width, which is why show_t2 never widens it.
    h->setStretchLastSection(true);
    auto* v = new QVBoxLayout(b);
    v->addWidget(PLPGrid);
    return b;
}

QLineEdit* RfPage::parameter_field(const QString& label) const {
    for (size_t k = 0; k < kParameterRows; ++k)
        if (parameter_labels[k]->isVisibleTo(DVBParamsBox) && parameter_labels[k]->text() == label)
            return parameter_fields[k];
    return nullptr;
}

void RfPage::arrange_rf_page(int standard, bool configuration_active) {
    // The T2 boxes are shown when no configuration is active, for DVB-T2, or for a negative
    // standard.
    const bool t2 = !configuration_active || standard == standard::kDvbT2 || standard < 0;
    const bool t2_tab = t2_page_shown_ && t2_page_shown_();
    T2StatusBox->setVisible(t2);
    T2FEFBox->setVisible(t2);
    // The PLP box stays hidden while the "RF T2" tab is shown, since show_t2 then sends the PLPs
    // there.
    PLPInfoBox->setVisible(t2 && !t2_tab);
    show_parameters();
}

void RfPage::prepare(int standard, bool configuration_active) {
    // The display goes first so its rows are arranged before arrange_rf_page calls show_parameters
    // on them.
    display_->prepare(standard, configuration_active);
    views_->set_up_echo_page();
    arrange_rf_page(standard, configuration_active);
}

void RfPage::reset_rf_views(const FrontEndStatus& status, bool configuration_active) {
    display_->reset_views(status, configuration_active);
    views_->reset_views();
}

void RfPage::show_parameters() {
    const RfFacts& f = display_->facts();
    for (size_t k = 0; k < kParameterRows; ++k) {
        // Rows past the facts' parameter count are hidden, label and field both.
        const bool used = k < f.parameters.size();
        parameter_labels[k]->setVisible(used);
        parameter_fields[k]->setVisible(used);
        if (!used) continue;
        const ParamRow& row = f.parameters[k];
        const QString label = QString::fromStdString(row.label);
        if (parameter_labels[k]->text() != label) parameter_labels[k]->setText(label);
        set_field(parameter_fields[k], row.value, row.colour);
    }
    set_field(WrongPacketsEdit, f.wrong_packets);
}

void RfPage::show_indicators() {
    const RfFacts& f = display_->facts();
    for (size_t k = 0; k < kIndicators; ++k) {
        // nullopt rests the meter at its minimum under the idle text.
        if (const auto& v = f.indicators[k]) {
            meters[k]->set_value(v->value);
            meter_labels[k]->setText(QString::fromStdString(v->text));
        } else {
            meters[k]->set_minimum();
            meter_labels[k]->setText(qs(kIdleIndicator));
        }
    }
}

void RfPage::show_t2() {
    const RfFacts& f = display_->facts();
    for (size_t k = 0; k < t2_status_fields.size(); ++k)
        set_field(t2_status_fields[k], f.t2_status[k]);
    for (size_t k = 0; k < t2_fef_fields.size(); ++k) set_field(t2_fef_fields[k], f.t2_fef[k]);
    // With no PLPs the status and FEF fields are still updated, but the PLP grid keeps its last
    // contents.
    if (f.plp_count <= 0) return;
    if (t2_page_ && t2_page_shown_ && t2_page_shown_()) {
        t2_page_->show_plps(f);
        return;
    }
    PLPInfoBox->setTitle(QStringLiteral(" PLP (%1) Info ").arg(f.plp_count));
    const int rows = int(f.plp_rows.size());
    // shown_plp_rows_ starts at -1, so the first call always counts as new rows, even with zero
    // rows.
    const bool new_rows = rows != shown_plp_rows_;
    if (new_rows) {
        PLPGrid->setRowCount(rows);
        shown_plp_rows_ = rows;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < int(kPlpColumns.size()); ++c) {
            const QString text = QString::fromStdString(f.plp_rows[size_t(r)][size_t(c)]);
            QTableWidgetItem* item = PLPGrid->item(r, c);
            // Items are created only when a cell is first filled and then reused.
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                PLPGrid->setItem(r, c, item);
            }
            if (item->text() != text) item->setText(text);
        }
    }
    // Widened where a value needs more than the design width.
    if (!new_rows) return;
    const QFontMetrics fm(PLPGrid->font());
    // The last column is skipped because it stretches; every item exists, as the loop above
    // created them, and 10 px is added for padding.
    for (int c = 0; c + 1 < int(kPlpColumns.size()); ++c) {
        int need = 0;
        for (int r = 0; r < rows; ++r)
            need = std::max(need, fm.horizontalAdvance(PLPGrid->item(r, c)->text()) + 10);
        if (need > PLPGrid->columnWidth(c)) PLPGrid->setColumnWidth(c, need);
    }
}

void RfPage::update_rf_display(const RfReads& reads, const TunedLnb& lnb, bool relayout) {
    display_->refresh(reads, lnb, relayout);
    // A relayout rearranges the boxes as for an active configuration of the read standard.
    if (relayout) arrange_rf_page(reads.status.standard, true);
    show_parameters();
    show_indicators();
    if (display_->facts().t2) show_t2();
    views_->show_buffering(display_->facts().buffering);
    // The picture is taken once per request, and only while the page is visible.
    if (!indicators_captured && isVisible()) capture_indicators();
}

void RfPage::capture_indicators() {
    // What the user sees of the box, drawn off-screen the same way.
    indicators_picture_ = IndicatorsBox->grab().toImage();
    indicators_captured = true;
}

void RfPage::set_idle() {
    display_->idle();
    show_parameters();
    show_indicators();
}

void RfPage::show_buffering() {
    display_->show_buffering();
    views_->show_buffering(true);
}

void RfPage::hide_buffering() {
    views_->show_buffering(false);
}

void RfPage::ResetBitBtnClick() {
    // Disabled during the driver call so repeated clicks do not stack; nothing happens without a
    // driver, and the call's result is discarded.
    ResetBitBtn->setEnabled(false);
    if (FrontEndDriver* fe = front_end_ ? front_end_() : nullptr)
        (void)fe->uncorrectable_count(true);
    ResetBitBtn->setEnabled(true);
}

// ---- "RF T2"

RfT2Page::RfT2Page(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RFT2Page"));
    QWidget* content = scrolled_content(this, "RFT2Content");
    T2PLPInfoBox = new QGroupBox(QStringLiteral(" T2 PLP Info "), content);
    T2PLPInfoBox->setObjectName(QStringLiteral("T2PLPInfoBox"));
    auto* grid = new QGridLayout(T2PLPInfoBox);
    grid->setVerticalSpacing(4);
    grid->addWidget(new QLabel(QStringLiteral("PLP index"), T2PLPInfoBox), 0, 0);
    PLP_idx = new QSpinBox(T2PLPInfoBox);
    PLP_idx->setObjectName(QStringLiteral("PLP_idx"));
    // Range 0 to 0 and disabled until show_plps learns the PLP count.
    PLP_idx->setRange(0, 0);
    PLP_idx->setEnabled(false);
    grid->addWidget(PLP_idx, 0, 1);
    for (size_t k = 0; k < fields.size(); ++k) {
        // Field labels are the PLP grid's column titles, one row below the spin box each.
        grid->addWidget(new QLabel(qs(kPlpColumns[k]), T2PLPInfoBox), int(k) + 1, 0);
        fields[k] = make_field(T2PLPInfoBox);
        grid->addWidget(fields[k], int(k) + 1, 1);
    }
    // valueChanged also fires when setMaximum clamps the value, which is why show_plps sets
    // filling_.
    connect(PLP_idx, &QSpinBox::valueChanged, this, &RfT2Page::PLP_idx_AdvSpinEditChange);
    ViewsArea = new QWidget(content);
    ViewsArea->setObjectName(QStringLiteral("T2ViewsArea"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(13);
    row->addWidget(T2PLPInfoBox, 0, Qt::AlignTop);
    row->addWidget(ViewsArea, 1);
}

void RfT2Page::show_plp(int index, const PlpRead& read) {
    // The same texts as the grid rows, in the spin-edit style.
    const auto texts = plp_texts(index, read, PlpTextStyle::SpinEdit);
    for (size_t k = 0; k < fields.size(); ++k) set_field(fields[k], texts[k]);
}

void RfT2Page::show_plps(const RfFacts& f) {
    // Lowering the maximum can clamp the value and emit valueChanged; filling_ keeps that from
    // selecting a PLP on the driver.
    filling_ = true;
    PLP_idx->setMaximum(std::max(0, f.plp_count - 1));
    // Enabled only when there is more than one PLP to choose between.
    PLP_idx->setEnabled(f.plp_count > 1);
    filling_ = false;
    const int k = PLP_idx->value();
    // Shows the chosen PLP from this refresh's reads, when the reads reach that index.
    if (k < int(f.plps.size())) show_plp(k, f.plps[size_t(k)]);
}

void RfT2Page::PLP_idx_AdvSpinEditChange(int index) {
    if (filling_) return;
    FrontEndDriver* fe = front_end_ ? front_end_() : nullptr;
    if (!fe) return;
    // The picked PLP is selected on the driver before its info is read; the read's result code is
    // kept with the info.
    fe->select_plp(index);
    PlpRead read;
    read.status = fe->read_plp_info(index, read.info);
    show_plp(index, read);
}

}  // namespace zentrio::frontend
