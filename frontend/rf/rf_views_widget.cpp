/*
 * Shows the RF thread's results in three tabs: constellation, echoes or equalizer, and spectrum. A
 * timer calls redraw_current, which redraws only the current tab, and only when that view's serial
 * in RfDisplay's facts differs from the drawn_ value. Setting a drawn_ value to ~0 forces the next
 * draw. Changing tabs writes the index into RfShared::rf_subpage, which the RF thread checks
 * before it reads a spectrum. The overlay labels and the capture button are placed again after
 * every resize, and the button copies a grab of the current chart to the clipboard.
 */
#include "frontend/rf/rf_views_widget.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QResizeEvent>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/rf/point_cloud_item.h"

namespace zentrio::frontend {
namespace {

// An instrument's look: black plot areas, bright traces.
const QColor kPlotBackground(0, 0, 0);
const QColor kChartBackground(24, 26, 30);
const QColor kAxisColour(200, 200, 200);
const QColor kGridColour(70, 70, 70);
const QColor kIqPoint(255, 230, 40);
const QColor kIqGrid(0, 150, 255);
const QColor kEchoBar(0, 220, 255);
const QColor kEqualizer(0, 230, 120);
const QColor kColourLine(255, 80, 80);
const QColor kSpectrumFill(0, 140, 60);
// Passed to smooth before the spectrum is thinned for plotting.
constexpr int kSmoothingBins = 7;
// Thinning target: a smoothed series of 2048 points gives stride 5, so 410 points plus the last
// one.
constexpr size_t kSpectrumChartPoints = 350;
// In the vertical grid these serve as column indexes, because its rows are the echoes.
constexpr int kEchoGridLocationRow = 1, kEchoGridAmplitudeRow = 2;
// Echo grid widths are scaled by logical DPI / 96. At 144 dpi the design widths 44 and 35 become
// 66 and 53.
constexpr int kDesignDpi = 96;
constexpr qreal kIqPointSize = 3;

// Built from pointer and length, so the view needs no terminator.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Animations are off so each replace shows at once on the next paint.
QChart* make_chart() {
    auto* c = new QChart;
    c->setAnimationOptions(QChart::NoAnimation);
    c->setBackgroundRoundness(0);
    c->setBackgroundBrush(kChartBackground);
    c->setPlotAreaBackgroundBrush(kPlotBackground);
    c->setPlotAreaBackgroundVisible(true);
    c->setMargins(QMargins(2, 2, 2, 2));
    c->legend()->hide();
    c->setTitle(QStringLiteral(" "));
    c->setTitleBrush(kAxisColour);
    return c;
}

// The axis is added to the chart here because a series can only attach an axis the chart already
// owns.
QValueAxis* make_axis(QChart* chart, Qt::Alignment where, const QString& title) {
    auto* a = new QValueAxis;
    a->setTitleText(title);
    a->setTitleBrush(kAxisColour);
    a->setLabelsColor(kAxisColour);
    a->setLinePenColor(kAxisColour);
    a->setGridLineColor(kGridColour);
    a->setLabelFormat(QStringLiteral("%g"));
    QFont f = a->labelsFont();
    f.setPointSizeF(8);
    a->setLabelsFont(f);
    a->setTitleFont(f);
    chart->addAxis(a, where);
    return a;
}

// The series joins the chart before it attaches the axes, as attachAxis requires.
void attach(QChart* chart, QAbstractSeries* s, QValueAxis* x, QValueAxis* y) {
    chart->addSeries(s);
    s->attachAxis(x);
    s->attachAxis(y);
}

// A zero or negative increment leaves the tick type unchanged. Otherwise ticks fall on multiples
// of the increment counted from 0.
void set_axis(QValueAxis* a, const ChartAxis& spec, double increment) {
    a->setRange(spec.min, spec.max);
    if (increment > 0) {
        a->setTickType(QValueAxis::TicksDynamic);
        a->setTickAnchor(0);
        a->setTickInterval(increment);
    }
}

QChartView* make_view(QChart* chart, const char* name) {
    auto* v = new QChartView(chart);
    v->setObjectName(QLatin1String(name));
    v->setRenderHint(QPainter::Antialiasing, false);
    v->setFrameShape(QFrame::NoFrame);
    return v;
}

// The label is a child of the chart view and starts hidden. centre positions it once it is shown.
QLabel* make_overlay(QWidget* over, const QString& text, const char* name) {
    auto* l = new QLabel(text, over);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: rgba(40, 40, 40, 200); padding: 6px 12px; "
        "border: 1px solid rgb(120,120,120); font-weight: bold; }"));
    l->adjustSize();
    l->hide();
    return l;
}

// adjustSize first, so the size matches the current text. raise keeps the label above the chart.
void centre(QLabel* label, const QWidget* over) {
    label->adjustSize();
    label->move((over->width() - label->width()) / 2, (over->height() - label->height()) / 2);
    label->raise();
}

// Keeps the constellation chart square and centred in its panel.
class SquarePanel : public QWidget {
  public:
    using QWidget::QWidget;
    QWidget* child = nullptr;

  protected:
    // A 500 x 300 panel gives the child a 300 x 300 square at x 100, y 0.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (!child) return;
        const int side = std::min(width(), height());
        child->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    }
};

// Vertical: one row per echo plus a header row, by three columns. Horizontal: the transpose. The
// grid is fixed to the size of its content, with no scrollbars.
QTableWidget* make_echo_grid(QWidget* parent, const char* name, bool vertical, double scale) {
    auto* g =
        new QTableWidget(vertical ? kEchoCount + 1 : 3, vertical ? 3 : kEchoCount + 1, parent);
    g->setObjectName(QLatin1String(name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->setFocusPolicy(Qt::NoFocus);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Header cells are grey and centred. fill_echo_grids only writes the data cells.
    auto fixed = [g](int r, int c, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setBackground(QColor(225, 225, 225));
        item->setTextAlignment(Qt::AlignCenter);
        g->setItem(r, c, item);
    };
    for (int k = 0; k < kEchoCount; ++k) {
        const QString n = qs(kEchoNames[size_t(k)]);
        vertical ? fixed(k + 1, 0, n) : fixed(0, k + 1, n);
    }
    vertical ? fixed(0, 1, QStringLiteral("Location")) : fixed(1, 0, QStringLiteral("Location"));
    vertical ? fixed(0, 2, QStringLiteral("Amplitude")) : fixed(2, 0, QStringLiteral("Amplitude"));
    const int column = int(std::lround((vertical ? 44 : 35) * scale));
    g->horizontalHeader()->setDefaultSectionSize(column);
    g->resizeColumnToContents(0);
    if (vertical) {
        g->setColumnWidth(1, int(std::lround(58 * scale)));
        g->setColumnWidth(2, int(std::lround(58 * scale)));
    }
    // Widened where this font needs more than the design width.
    const QFontMetrics fm(g->font());
    // Each data column gets at least its widest text plus 10 pixels, so fonts larger than the
    // design font do not clip.
    for (int c = 1; c < g->columnCount(); ++c) {
        int need = 0;
        for (int r = 0; r < g->rowCount(); ++r)
            if (const QTableWidgetItem* item = g->item(r, c))
                need = std::max(need, fm.horizontalAdvance(item->text()) + 10);
        g->setColumnWidth(c, std::max(g->columnWidth(c), need));
    }
    g->resizeRowsToContents();
    // The frame is counted on both sides of each dimension.
    int w = 2 * g->frameWidth(), h = 2 * g->frameWidth();
    for (int c = 0; c < g->columnCount(); ++c) w += g->columnWidth(c);
    for (int r = 0; r < g->rowCount(); ++r) h += g->rowHeight(r);
    g->setFixedSize(w, h);
    return g;
}

}  // namespace

// The pages are built before set_up_echo_page and reset_views, which use their series and grids.
// The last call stores the first tab in RfShared and places the capture button.
RfViewsWidget::RfViewsWidget(RfShared& shared, RfDisplay& display, QWidget* parent)
    : QTabWidget(parent), shared_(shared), display_(display) {
    setObjectName(QStringLiteral("PageControl2"));
    addTab(build_constellation_page(), QStringLiteral("Constellation"));
    addTab(build_echoes_page(), QStringLiteral("Echoes"));
    addTab(build_fft_page(), QStringLiteral("FFT"));
    CaptureBtn = new QToolButton(this);
    CaptureBtn->setObjectName(QStringLiteral("CaptureBtn"));
    CaptureBtn->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    CaptureBtn->setToolTip(QStringLiteral("Capture image to clipboard"));
    CaptureBtn->setAutoRaise(true);
    connect(CaptureBtn, &QToolButton::clicked, this, &RfViewsWidget::CaptureBtnClick);
    connect(this, &QTabWidget::currentChanged, this, &RfViewsWidget::PageControl2Change);
    view_timer_.setInterval(kViewRefreshMs);
    connect(&view_timer_, &QTimer::timeout, this, &RfViewsWidget::redraw_current);
    view_timer_.start();
    set_up_echo_page();
    reset_views();
    PageControl2Change(currentIndex());
}

// Both axes span plus and minus kIqAxisLimit with chart grid lines off. The point item receives
// its own grid in reset_views.
QWidget* RfViewsWidget::build_constellation_page() {
    auto* panel = new SquarePanel;
    panel->setObjectName(QStringLiteral("ConstellationPage"));
    iq_panel_ = panel;
    iq_chart_ = make_chart();
    iq_x_ = make_axis(iq_chart_, Qt::AlignBottom, QStringLiteral("I"));
    iq_y_ = make_axis(iq_chart_, Qt::AlignLeft, QStringLiteral("Q"));
    iq_y_->setTitleText(QStringLiteral("Q"));
    for (QValueAxis* a : {iq_x_, iq_y_}) {
        set_axis(a, {"", -kIqAxisLimit, kIqAxisLimit}, kIqAxisIncrement);
        a->setGridLineVisible(false);
    }
    iq_points_ = new PointCloudItem(iq_chart_, iq_x_, iq_y_, kIqPoint, kIqPointSize);
    IQChart = make_view(iq_chart_, "IQChart");
    IQChart->setParent(panel);
    panel->child = IQChart;
    iq_unavailable_ = make_overlay(
        IQChart, QStringLiteral("Constellation not available on this receiver"), "IQUnavailable");
    return panel;
}

QWidget* RfViewsWidget::build_echoes_page() {
    echoes_page_ = new QWidget;
    echoes_page_->setObjectName(QStringLiteral("EchoesPage"));
    echo_chart_ = make_chart();
    echo_x_ = make_axis(echo_chart_, Qt::AlignBottom, QString());
    echo_y_ = make_axis(echo_chart_, Qt::AlignLeft, QString());
    echo_bars_ = new QLineSeries;
    echo_bars_->setObjectName(QStringLiteral("EchoesSeries"));
    QPen bar(kEchoBar);
    bar.setWidth(6);
    bar.setCapStyle(Qt::FlatCap);
    // A wide pen with flat caps makes each stick draw_echoes builds look like a bar.
    echo_bars_->setPen(bar);
    eq_line_ = new QLineSeries;
    eq_line_->setObjectName(QStringLiteral("EQSeries"));
    eq_line_->setPen(QPen(kEqualizer, 2));
    colour_line_ = new QLineSeries;
    colour_line_->setPen(QPen(kColourLine, 1, Qt::DashLine));
    for (QLineSeries* s : {echo_bars_, eq_line_, colour_line_})
        attach(echo_chart_, s, echo_x_, echo_y_);
    EchoesChart = make_view(echo_chart_, "EchoesChart");
    const double scale = double(logicalDpiX()) / kDesignDpi;
    BEchoesGrid = make_echo_grid(echoes_page_, "BEchoesGrid", false, scale);
    VEchoesGrid = make_echo_grid(echoes_page_, "VEchoesGrid", true, scale);
    VEchoesGrid->hide();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(EchoesChart, 1);
    // The vertical grid sits beside the chart and the horizontal one below it. Only one is shown
    // at a time.
    row->addWidget(VEchoesGrid, 0, Qt::AlignBottom);
    auto* v = new QVBoxLayout(echoes_page_);
    v->setContentsMargins(0, 0, 0, 1);
    v->setSpacing(2);
    v->addLayout(row, 1);
    v->addWidget(BEchoesGrid, 0, Qt::AlignHCenter);
    echoes_unavailable_ = make_overlay(
        EchoesChart, QStringLiteral("Echoes not available on this receiver"), "EchoesUnavailable");
    return echoes_page_;
}

QWidget* RfViewsWidget::build_fft_page() {
    fft_chart_ = make_chart();
    fft_x_ = make_axis(fft_chart_, Qt::AlignBottom, QStringLiteral("Frequency (MHz)"));
    fft_y_ = make_axis(fft_chart_, Qt::AlignLeft, QString());
    fft_upper_ = new QLineSeries;
    fft_lower_ = new QLineSeries;
    fft_area_ = new QAreaSeries(fft_upper_, fft_lower_);
    fft_area_->setPen(QPen(Qt::white, 2));
    QLinearGradient fill(0, 0, 0, 1);
    // In ObjectBoundingMode the gradient spans the area's own box, so the fill runs from light at
    // the top to dark at the base.
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    fill.setColorAt(0, kSpectrumFill.lighter(160));
    fill.setColorAt(1, kSpectrumFill.darker(200));
    fft_area_->setBrush(fill);
    attach(fft_chart_, fft_area_, fft_x_, fft_y_);
    FFTChart = make_view(fft_chart_, "FFTChart");
    BufferingBanner = make_overlay(FFTChart, QStringLiteral("Buffering..."), "BufferingBanner");
    fft_unavailable_ = make_overlay(
        FFTChart, QStringLiteral("Spectrum not available on this receiver"), "FFTUnavailable");
    return FFTChart;
}

void RfViewsWidget::set_up_echo_page() {
    // An empty caption keeps the tab named "Echoes".
    const EchoPageSetup& s = display_.facts().echo_page;
    setTabText(1, QString::fromStdString(s.caption.empty() ? "Echoes" : s.caption));
    echo_bars_->setVisible(s.bars);
    eq_line_->setVisible(s.line);
    colour_line_->setVisible(s.colour_line);
    echo_y_->setTitleText(QString::fromStdString(s.left.title));
    echo_x_->setTitleText(QString::fromStdString(s.bottom.title));
    set_axis(echo_y_, s.left, s.left.increment);
    // Hidden labels keep their room (the axis title would lose it).
    auto labels = [](QValueAxis* a, bool on) {
        a->setLabelsColor(on ? kAxisColour : QColor(Qt::transparent));
    };
    labels(echo_y_, s.left.labels);
    // In equalizer mode the colour line runs at y = 0 across the whole x range. In echo mode the x
    // range starts at -10 to 110 and draw_echoes widens it.
    if (s.equalizer) {
        set_axis(echo_x_, s.bottom, s.bottom.increment);
        colour_line_->replace(QList<QPointF>{{s.bottom.min, 0}, {s.bottom.max, 0}});
    } else {
        set_axis(echo_x_, {"", -10, 110}, s.bottom.increment);
    }
    labels(echo_x_, s.bottom.labels);
    echo_x_->setGridLineVisible(s.bottom.ticks);
    echo_y_->setGridLineVisible(s.left.ticks);
    // The echo grid belongs to DVB-T/T2.
    BEchoesGrid->setVisible(!s.equalizer && !VEchoesGrid->isVisibleTo(echoes_page_));
    // Forces the next redraw to draw the echoes again.
    drawn_echoes_ = ~uint64_t(0);
}

void RfViewsWidget::set_vertical_echo_grid(bool on) {
    // In equalizer mode neither grid is shown.
    const bool echoes = !display_.facts().echo_page.equalizer;
    VEchoesGrid->setVisible(on && echoes);
    BEchoesGrid->setVisible(!on && echoes);
}

void RfViewsWidget::reset_views() {
    // Only the constellation and echoes are forced to redraw. The spectrum keeps its last trace.
    iq_points_->clear();
    const ConstellationGeometry& g = display_.constellation().geometry();
    iq_points_->set_grid(std::vector<double>(g.grid.begin(), g.grid.end()), kIqGrid);
    fill_echo_grids({});
    drawn_constellation_ = drawn_echoes_ = ~uint64_t(0);
}

// Both grids are filled, so switching orientation shows current values. A missing cell item is
// created on first use.
void RfViewsWidget::fill_echo_grids(const EchoDrawing& d) {
    for (int k = 0; k < kEchoCount; ++k) {
        const EchoCell& c = d.cells[size_t(k)];
        const QString location = QString::fromStdString(c.location);
        const QString amplitude = QString::fromStdString(c.amplitude);
        auto put = [](QTableWidget* g, int r, int col, const QString& text) {
            QTableWidgetItem* item = g->item(r, col);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                g->setItem(r, col, item);
            }
            item->setText(text);
        };
        put(BEchoesGrid, kEchoGridLocationRow, k + 1, location);
        put(BEchoesGrid, kEchoGridAmplitudeRow, k + 1, amplitude);
        put(VEchoesGrid, k + 1, kEchoGridLocationRow, location);
        put(VEchoesGrid, k + 1, kEchoGridAmplitudeRow, amplitude);
    }
}

void RfViewsWidget::draw_constellation() {
    const RfFacts& f = display_.facts();
    // The serial is recorded first, so facts that change during the draw trigger another draw on
    // the next tick.
    drawn_constellation_ = f.constellation_serial;
    iq_unavailable_->setVisible(!f.iq_available);
    if (iq_unavailable_->isVisible()) centre(iq_unavailable_, IQChart);
    display_.take_constellation();
    const std::vector<IqPoint> points = display_.constellation().points();
    QList<QPointF> list;
    list.reserve(qsizetype(points.size()));
    for (const IqPoint& p : points) list.append(QPointF(p.i, p.q));
    iq_points_->set_points(std::move(list));
    ++constellation_draws_;
}

void RfViewsWidget::draw_echoes() {
    const RfFacts& f = display_.facts();
    drawn_echoes_ = f.echoes_serial;
    const EchoDrawing& d = f.echoes;
    echoes_unavailable_->setVisible(!d.available);
    if (!d.available) centre(echoes_unavailable_, EchoesChart);
    // An equalizer drawing only replaces the line and returns, so the bars and grid keep their
    // last content.
    if (d.equalizer) {
        QList<QPointF> line;
        for (const ChartPoint& p : d.line) line.append(QPointF(p.x, p.y));
        eq_line_->replace(line);
        return;
    }
    // Each bar a stick from the base line.
    QList<QPointF> sticks;
    double lo = 0, hi = 100;
    for (const ChartPoint& p : d.bars) {
        // Going back to the base after each top lets a single line series draw separate sticks.
        sticks << QPointF(p.x, 0) << QPointF(p.x, p.y) << QPointF(p.x, 0);
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
    }
    echo_bars_->replace(sticks);
    // The range always covers 0 to 100. Bars within it give pad 6 and a range of -10 to 110. A bar
    // at 150 gives pad 8.5 and a range of -10 to 160.
    const double pad = (hi - lo) * 0.05 + 1;
    echo_x_->setRange(std::floor((lo - pad) / 10) * 10, std::ceil((hi + pad) / 10) * 10);
    fill_echo_grids(d);
}

void RfViewsWidget::draw_spectrum() {
    const RfFacts& f = display_.facts();
    drawn_spectrum_ = f.spectrum_serial;
    const SpectrumDrawing& d = f.spectrum;
    BufferingBanner->setVisible(f.buffering);
    fft_unavailable_->setVisible(!d.available);
    if (!d.available) centre(fft_unavailable_, FFTChart);
    // With no points the overlays are updated but the last trace stays.
    if (d.points.empty()) return;
    fft_x_->setRange(d.bottom.min, d.bottom.max);
    fft_y_->setRange(d.left.min, d.left.max);
    QList<QPointF> upper, lower;
    upper.reserve(qsizetype(d.points.size()));
    // One point per few bins: the chart is a few hundred pixels wide.
    const std::vector<ChartPoint> smoothed = smooth(d.points, kSmoothingBins);
    const size_t stride = std::max<size_t>(1, smoothed.size() / kSpectrumChartPoints);
    for (size_t k = 0; k < smoothed.size(); k += stride)
        upper.append(QPointF(smoothed[k].x, smoothed[k].y));
    // The stride may step past the last point, which is then added so the trace reaches the right
    // edge.
    if ((smoothed.size() - 1) % stride != 0)
        upper.append(QPointF(smoothed.back().x, smoothed.back().y));
    // Two points at the axis minimum form the base the area fills down to.
    lower << QPointF(upper.front().x(), d.left.min) << QPointF(upper.back().x(), d.left.min);
    fft_upper_->replace(upper);
    fft_lower_->replace(lower);
    ++spectrum_draws_;
}

int RfViewsWidget::constellation_points() const {
    return iq_points_->count();
}
// Counts three points per bar.
int RfViewsWidget::echo_points() const {
    return int(echo_bars_->count());
}
int RfViewsWidget::equalizer_points() const {
    return int(eq_line_->count());
}
int RfViewsWidget::spectrum_points() const {
    return int(fft_upper_->count());
}

void RfViewsWidget::show_buffering(bool on) {
    BufferingBanner->setVisible(on);
    if (on) centre(BufferingBanner, FFTChart);
}

void RfViewsWidget::redraw_current() {
    // A hidden widget skips drawing but keeps its drawn_ serials, so it catches up once shown
    // again.
    if (!isVisible()) return;
    const RfFacts& f = display_.facts();
    switch (currentIndex()) {
        case kConstellationPage:
            if (f.constellation_serial != drawn_constellation_) draw_constellation();
            break;
        case kEchoesPage:
            if (f.echoes_serial != drawn_echoes_) draw_echoes();
            break;
        case kFftPage:
            if (f.spectrum_serial != drawn_spectrum_) draw_spectrum();
            if (BufferingBanner->isVisible() != f.buffering) show_buffering(f.buffering);
            break;
        default:
            break;
    }
}

void RfViewsWidget::PageControl2Change(int index) {
    // The RF thread compares this with kFftPage before it reads a spectrum.
    shared_.rf_subpage = index;
    place_capture_button();
    redraw_current();
}

void RfViewsWidget::CaptureBtnClick() {
    QWidget* chart = currentIndex() == kEchoesPage ? static_cast<QWidget*>(EchoesChart)
                     : currentIndex() == kFftPage  ? static_cast<QWidget*>(FFTChart)
                                                   : static_cast<QWidget*>(IQChart);
    // Hidden during the grab so the button does not appear in the copied image.
    CaptureBtn->hide();
    const QPixmap picture = chart->grab();
    CaptureBtn->show();
    if (QClipboard* c = QGuiApplication::clipboard()) c->setPixmap(picture);
}

void RfViewsWidget::place_capture_button() {
    QWidget* host = currentIndex() == kEchoesPage ? static_cast<QWidget*>(EchoesChart)
                    : currentIndex() == kFftPage  ? static_cast<QWidget*>(FFTChart)
                                                  : iq_panel_;
    // setParent hides a widget, so show follows below. The button stays 4 pixels inside the
    // bottom-right corner of the host.
    if (CaptureBtn->parentWidget() != host) CaptureBtn->setParent(host);
    CaptureBtn->adjustSize();
    CaptureBtn->move(host->width() - CaptureBtn->width() - 4,
                     host->height() - CaptureBtn->height() - 4);
    CaptureBtn->show();
    CaptureBtn->raise();
}

void RfViewsWidget::place_overlays() {
    for (auto [label, over] : {std::pair<QLabel*, QWidget*>{BufferingBanner, FFTChart},
                               {fft_unavailable_, FFTChart},
                               {iq_unavailable_, IQChart},
                               {echoes_unavailable_, EchoesChart}})
        if (label->isVisible()) centre(label, over);
}

void RfViewsWidget::resizeEvent(QResizeEvent* event) {
    QTabWidget::resizeEvent(event);
    // The pages have their new sizes once the layout ran.
    QTimer::singleShot(0, this, [this] {
        place_capture_button();
        place_overlays();
    });
}

}  // namespace zentrio::frontend
