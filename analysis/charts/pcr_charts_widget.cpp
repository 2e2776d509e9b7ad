#include "analysis/charts/pcr_charts_widget.h"

#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/charts/chart_style.h"

namespace zentrio {

namespace {

// The top chart draws each sample as a spike from zero (a volume series):
// three points per sample.
void append_spike(QList<QPointF>& points, double x, double v) {
    points.append({x, 0});
    points.append({x, v});
    points.append({x, 0});
}

// A chart's room beside its plot: the value axis's labels and title across,
// the chart's title and the time axis's labels and title down.
constexpr int kAxisRoom = 80, kTitleAndAxisRoom = 90;
// Most value ticks a chart gets, however tall.
constexpr int kMostValueTicks = 5, kLeastValueTicks = 3;

// The time axis's label step, from `base` up by 1, 2, 5 and 10, that
// leaves each label room for its text and a gap of two digits.
double time_label_step(const QValueAxis& x, double base, int plot_width) {
    const QFontMetrics fm(x.labelsFont());
    const int label =
        fm.horizontalAdvance(QString::number(std::max(std::abs(x.min()), std::abs(x.max())))) +
        2 * fm.horizontalAdvance(QLatin1Char('0'));
    const double span = x.max() - x.min();
    for (const double m : {1.0, 2.0, 5.0, 10.0, 20.0}) {
        const double step = base * m;
        if ((span / step + 1) * label <= plot_width) return step;
    }
    return base * 20;
}

// Value ticks two label heights apart at least.
int value_tick_count(const QValueAxis& y, int plot_height) {
    const int label = QFontMetrics(y.labelsFont()).height();
    return std::clamp(plot_height / (2 * label) + 1, kLeastValueTicks, kMostValueTicks);
}

// A title that does not fit its chart in the styled font gets a smaller
// one, down to the least, before the chart would shorten its text.
constexpr double kTitlePoints = 9, kLeastTitlePoints = 6.5, kTitlePointStep = 0.5;
constexpr int kTitleMargin = 36;

void set_fitted_title(QChartView* view, const QString& text) {
    QChart* chart = view->chart();
    QFont font = chart->titleFont();
    const int room = view->width() - kTitleMargin;
    for (double points = kTitlePoints; points >= kLeastTitlePoints; points -= kTitlePointStep) {
        font.setPointSizeF(points);
        if (QFontMetrics(font).horizontalAdvance(text) <= room) break;
    }
    if (font != chart->titleFont()) chart->setTitleFont(font);
    if (chart->title() != text) chart->setTitle(text);
}

// A value axis title longer than its plot drops words from its front
// ("PCR Accuracy (ns)", "Accuracy (ns)", "(ns)") rather than end in an
// ellipsis: the unit stays in sight.
QString fitted_axis_title(const QString& whole, const QFont& font, int room) {
    const QFontMetrics metrics(font);
    QString title = whole;
    while (metrics.horizontalAdvance(title) > room) {
        const qsizetype space = title.indexOf(' ');
        if (space < 0) break;
        title = title.mid(space + 1);
    }
    return title;
}

// Points left of the axis are gone for good once the axis moved on.
void drop_hidden(QList<QPointF>& points, double axis_min) {
    qsizetype drop = 0;
    while (drop < points.size() && points[drop].x() < axis_min) ++drop;
    if (drop > 0) points.remove(0, drop);
}

// A chart's points and the start of its time axis, edited as plain values
// and handed to the chart once: each change of a series or an axis makes the
// chart lay out every point again.
using Edit = PcrChartsWidget::Edit;

Edit edit_of(QLineSeries* s, QValueAxis* x) {
    return {s->points(), x->min(), x->max() - x->min()};
}
// The axis steps on when the newest point passes the window's end.
void scroll_if_due(Edit& e, double last_x, double window, double step) {
    if (last_x - e.axis_min > window) e.axis_min += step;
}
void apply(const Edit& e, QLineSeries* s, QValueAxis* x) {
    s->replace(e.points);
    if (e.axis_min != x->min()) x->setRange(e.axis_min, e.axis_min + e.axis_width);
}

}  // namespace

PcrChartsWidget::PcrChartsWidget(PcrFeed& feed, QWidget* parent) : QWidget(parent), feed_(feed) {
    auto* side = new QWidget(this);
    auto* side_layout = new QVBoxLayout(side);
    side_layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("PCR PIDs"), side);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    list_ = new QListWidget(side);
    list_->setObjectName(QStringLiteral("PCRListBox"));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pause_ = new QPushButton(QStringLiteral("Pause"), side);
    pause_->setObjectName(QStringLiteral("PauseBtn"));
    pause_->setEnabled(false);
    side_layout->addWidget(caption);
    side_layout->addWidget(list_, 1);
    side_layout->addWidget(pause_);
    side->setFixedWidth(170);

    t_ = make_chart("PCR_Chart_T", "PCR_T_Series", QString(), QStringLiteral("Time (ms)"),
                    QStringLiteral("PCR Accuracy (ns)"), true);
    bl_ = make_chart("PCR_Chart_BL", "PCR_L_Series",
                     QStringLiteral("PCR Accuracy: min 0 ns / max 0 ns"),
                     QStringLiteral("Time (s)"), QStringLiteral("PCR Accuracy (ns)"), true);
    br_ = make_chart("PCR_Chart_BR", "PCR_R_Series",
                     QStringLiteral("PCR Repetition: min 0 ms / max 0 ms"),
                     QStringLiteral("Time (s)"), QStringLiteral("PCR Repetition (ms)"), false);
    view_t_ = t_.view;
    view_bl_ = bl_.view;
    view_br_ = br_.view;
    series_t_ = t_.series;
    series_l_ = bl_.series;
    series_r_ = br_.series;
    // Labels that grow as the time axis moves on (or a chart resized on its
    // own) may need a coarser step.
    for (const Chart* c : {&t_, &bl_, &br_}) {
        c->view->installEventFilter(this);
        connect(c->x, &QValueAxis::rangeChanged, this, [this] { fit_ticks(); });
    }
    clear();

    auto* lower = new QSplitter(Qt::Horizontal);
    lower->addWidget(view_bl_);
    lower->addWidget(view_br_);
    lower->setChildrenCollapsible(false);
    auto* charts = new QSplitter(Qt::Vertical);
    charts->addWidget(view_t_);
    charts->addWidget(lower);
    charts->setChildrenCollapsible(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(side);
    layout->addWidget(charts, 1);

    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { select_row(list_->row(item)); });
    connect(pause_, &QPushButton::clicked, this, [this] {
        const bool pausing = pause_->text() == QLatin1String("Pause");
        pause_->setText(pausing ? QStringLiteral("Start") : QStringLiteral("Pause"));
        emit pauseToggled(pausing);
    });
}

PcrChartsWidget::Chart PcrChartsWidget::make_chart(const char* name, const char* series_name,
                                                   const QString& title, const QString& x_title,
                                                   const QString& y_title, bool with_marker) {
    auto* c = new QChart;
    style_chart(c);
    c->legend()->hide();
    c->setTitle(title);
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    style_axis(x, x_title);
    style_axis(y, y_title);
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(0);
    x->setLabelFormat(QStringLiteral("%g"));
    y->setLabelFormat(QStringLiteral("%g"));
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    auto* s = new QLineSeries;
    s->setObjectName(QLatin1String(series_name));
    s->setPen(QPen(QColor(0x1f, 0x5f, 0xbf), 1));
    c->addSeries(s);
    s->attachAxis(x);
    s->attachAxis(y);
    QLineSeries* marker = nullptr;
    if (with_marker) {
        marker = new QLineSeries;
        marker->setObjectName(QLatin1String(name) + QStringLiteral("_Marker"));
        QPen pen(QColor(0xd3, 0x2f, 0x2f));
        pen.setStyle(Qt::DashLine);
        marker->setPen(pen);
        c->addSeries(marker);
        marker->attachAxis(x);
        marker->attachAxis(y);
    }
    auto* view = new QChartView(c, this);
    view->setObjectName(QLatin1String(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(200, 120);
    Chart chart{view, s, x, y, marker, y_title};
    if (marker != nullptr) {
        connect(x, &QValueAxis::rangeChanged, this, [this, chart] {
            update_marker(chart, chart.marker == t_.marker ? markers_[0] : markers_[1]);
        });
    }
    return chart;
}

void PcrChartsWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fit_ticks();
}

bool PcrChartsWidget::eventFilter(QObject* watched, QEvent* e) {
    // A drag of the splitters between the charts resizes them alone.
    if (e->type() == QEvent::Resize &&
        (watched == view_t_ || watched == view_bl_ || watched == view_br_))
        fit_ticks();
    return QWidget::eventFilter(watched, e);
}

void PcrChartsWidget::fit_ticks() {
    const struct {
        const Chart& chart;
        double base;  // the finest label step
    } charts[] = {{t_, 100}, {bl_, 1}, {br_, 1}};
    for (const auto& [c, base] : charts) {
        set_fitted_title(c.view, c.view->chart()->title());
        c.x->setTickInterval(time_label_step(*c.x, base, c.view->width() - kAxisRoom));
        // The plot as last laid out, or what the view's size leaves for it.
        int plot_height = c.view->height() - kTitleAndAxisRoom;
        if (const QRectF plot = c.view->chart()->plotArea(); plot.height() > 0)
            plot_height = std::min(plot_height, int(plot.height()));
        const QString y_title = fitted_axis_title(c.y_title, c.y->titleFont(), plot_height);
        if (c.y->titleText() != y_title) c.y->setTitleText(y_title);
        const int before = c.y->tickCount();
        c.y->setTickCount(value_tick_count(*c.y, c.view->height() - kTitleAndAxisRoom));
        if (c.y->tickCount() != before) fit_y(c, c.series->points(), &c == &t_);
    }
}

void PcrChartsWidget::update_marker(const Chart& c, double value) {
    if (c.marker == nullptr) return;
    c.marker->replace(QList<QPointF>{{c.x->min(), value}, {c.x->max(), value}});
}

void PcrChartsWidget::set_marker(int which, double value) {
    markers_[which] = value;
    update_marker(which == 0 ? t_ : bl_, value);
}

void PcrChartsWidget::clear() {
    pending_.reset();
    for (const Chart* c : {&t_, &bl_, &br_}) c->series->clear();
    set_fitted_title(t_.view, QString());
    set_fitted_title(bl_.view, QStringLiteral("PCR Accuracy: min 0 ns / max 0 ns"));
    set_fitted_title(br_.view, QStringLiteral("PCR Repetition: min 0 ms / max 0 ms"));
    t_.x->setRange(0, kPcrTopWindowMs);
    t_.x->setTickInterval(100);
    bl_.x->setRange(0, kPcrAccWindowS);
    br_.x->setRange(0, kPcrRepWindowS);
    t_.y->setRange(-1000, 1000);
    bl_.y->setRange(-1000, 1000);
    br_.y->setRange(0, 100);
    fit_ticks();
    set_marker(0, 0);
    set_marker(1, 0);
}

void PcrChartsWidget::select_row(int row) {
    QListWidgetItem* item = list_->item(row);
    if (item == nullptr) return;
    list_->setCurrentRow(row);
    const std::string text = item->text().toStdString();
    const size_t open = text.find('(');
    const size_t close = text.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return;
    bool ok = false;
    const int pid =
        QString::fromStdString(text.substr(open + 1, close - open - 1)).trimmed().toInt(&ok);
    if (!ok || pid < 0 || pid > 8191) return;
    feed_.select_pid(static_cast<uint16_t>(pid));
    set_marker(0, 0);
    set_marker(1, 0);
}

void PcrChartsWidget::fit_y(const Chart& c, const QList<QPointF>& points, bool spikes) {
    // The nice numbers start from the ticks the chart's height has room for.
    c.y->setTickCount(value_tick_count(*c.y, c.view->height() - kTitleAndAxisRoom));
    double lo = spikes ? 0 : std::numeric_limits<double>::infinity();
    double hi = spikes ? 0 : -std::numeric_limits<double>::infinity();
    for (const QPointF& p : points) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    if (lo > hi) return;
    fit_value_axis(c.y, lo, hi);
}

void PcrChartsWidget::refresh() {
    const auto batch = run_.refresh(feed_);
    if (!batch) return;
    if (batch->new_run) {
        set_fitted_title(t_.view, QString::fromStdString(pcr_top_title(feed_.chart_pid())));
        for (const Chart* c : {&t_, &bl_, &br_}) c->series->clear();
        pending_.reset();
        t_.x->setRange(0, kPcrTopWindowMs);
        bl_.x->setRange(0, kPcrAccWindowS);
        br_.x->setRange(0, kPcrRepWindowS);
    }
    if (!pending_)
        pending_ = Pending{edit_of(t_.series, t_.x), edit_of(bl_.series, bl_.x),
                           edit_of(br_.series, br_.x), 0, 0};
    Edit &t = pending_->t, &bl = pending_->bl, &br = pending_->br;
    for (const PcrPoint& p : batch->accuracy) {
        append_spike(t.points, p.x_ms, p.value);
        scroll_if_due(t, p.x_ms, kPcrTopWindowMs, kPcrTopScrollMs);
        bl.points.append({p.x_ms / 1000, p.value});
        scroll_if_due(bl, p.x_ms / 1000, kPcrAccWindowS, kPcrAccScrollS);
    }
    for (const PcrPoint& p : batch->repetition) {
        br.points.append({p.x_ms / 1000, p.value});
        scroll_if_due(br, p.x_ms / 1000, kPcrRepWindowS, kPcrRepScrollS);
    }
    // Keep what has scrolled out of the top chart's second from piling up;
    // the slower charts keep a minute behind their window.
    drop_hidden(t.points, t.axis_min - kPcrTopWindowMs);
    drop_hidden(bl.points, bl.axis_min - 60);
    drop_hidden(br.points, br.axis_min - 60);
    pending_->rep_min = batch->rep_min;
    pending_->rep_max = batch->rep_max;
    if (!hidden_in_shown_window(this)) draw_pending();
}

void PcrChartsWidget::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    bring_up_to_date();
}

void PcrChartsWidget::bring_up_to_date() {
    if (pending_) draw_pending();
}

void PcrChartsWidget::draw_pending() {
    const Pending p = std::move(*pending_);
    pending_.reset();
    apply(p.t, t_.series, t_.x);
    apply(p.bl, bl_.series, bl_.x);
    apply(p.br, br_.series, br_.x);
    set_fitted_title(bl_.view,
                     QString::fromStdString(pcr_accuracy_title(feed_.acc_min(), feed_.acc_max())));
    set_fitted_title(br_.view, QString::fromStdString(pcr_repetition_title(p.rep_min, p.rep_max)));
    fit_y(t_, p.t.points, true);
    fit_y(bl_, p.bl.points, false);
    fit_y(br_, p.br.points, false);
}

}  // namespace zentrio

namespace zentrio {

void PcrChartsWidget::set_axis_font_size(int points) {
    for (const Chart* c : {&t_, &bl_, &br_}) {
        for (QValueAxis* axis : {c->x, c->y}) {
            QFont labels = axis->labelsFont();
            labels.setPointSize(points);
            axis->setLabelsFont(labels);
            QFont title = axis->titleFont();
            title.setPointSize(points);
            axis->setTitleFont(title);
        }
    }
}

}  // namespace zentrio
