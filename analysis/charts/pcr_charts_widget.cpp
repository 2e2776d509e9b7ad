#include "analysis/charts/pcr_charts_widget.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>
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

// Points left of the axis are gone for good once the axis moved on.
void drop_hidden(QList<QPointF>& points, double axis_min) {
    qsizetype drop = 0;
    while (drop < points.size() && points[drop].x() < axis_min) ++drop;
    if (drop > 0) points.remove(0, drop);
}

// A chart's points and the start of its time axis, edited as plain values
// and handed to the chart once: each change of a series or an axis makes the
// chart lay out every point again.
struct ChartEdit {
    QList<QPointF> points;
    double axis_min;
    double axis_width;

    ChartEdit(QLineSeries* s, QValueAxis* x)
        : points(s->points()), axis_min(x->min()), axis_width(x->max() - x->min()) {}
    // The axis steps on when the newest point passes the window's end.
    void scroll_if_due(double last_x, double window, double step) {
        if (last_x - axis_min > window) axis_min += step;
    }
    void apply(QLineSeries* s, QValueAxis* x) const {
        s->replace(points);
        if (axis_min != x->min()) x->setRange(axis_min, axis_min + axis_width);
    }
};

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
    Chart chart{view, s, x, y, marker};
    if (marker != nullptr) {
        connect(x, &QValueAxis::rangeChanged, this, [this, chart] {
            update_marker(chart, chart.marker == t_.marker ? markers_[0] : markers_[1]);
        });
    }
    return chart;
}

void PcrChartsWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // One-second steps over twenty seconds need room; narrower, label every other.
    bl_.x->setTickInterval(view_bl_->width() < 640 ? 2 : 1);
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
    for (const Chart* c : {&t_, &bl_, &br_}) c->series->clear();
    t_.view->chart()->setTitle(QString());
    bl_.view->chart()->setTitle(QStringLiteral("PCR Accuracy: min 0 ns / max 0 ns"));
    br_.view->chart()->setTitle(QStringLiteral("PCR Repetition: min 0 ms / max 0 ms"));
    t_.x->setRange(0, kPcrTopWindowMs);
    t_.x->setTickInterval(100);
    bl_.x->setRange(0, kPcrAccWindowS);
    bl_.x->setTickInterval(view_bl_->width() < 640 ? 2 : 1);
    br_.x->setRange(0, kPcrRepWindowS);
    br_.x->setTickInterval(1);
    t_.y->setRange(-1000, 1000);
    bl_.y->setRange(-1000, 1000);
    br_.y->setRange(0, 100);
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
        t_.view->chart()->setTitle(QString::fromStdString(pcr_top_title(feed_.chart_pid())));
        for (const Chart* c : {&t_, &bl_, &br_}) c->series->clear();
        t_.x->setRange(0, kPcrTopWindowMs);
        bl_.x->setRange(0, kPcrAccWindowS);
        br_.x->setRange(0, kPcrRepWindowS);
    }
    ChartEdit t(t_.series, t_.x), bl(bl_.series, bl_.x), br(br_.series, br_.x);
    for (const PcrPoint& p : batch->accuracy) {
        append_spike(t.points, p.x_ms, p.value);
        t.scroll_if_due(p.x_ms, kPcrTopWindowMs, kPcrTopScrollMs);
        bl.points.append({p.x_ms / 1000, p.value});
        bl.scroll_if_due(p.x_ms / 1000, kPcrAccWindowS, kPcrAccScrollS);
    }
    for (const PcrPoint& p : batch->repetition) {
        br.points.append({p.x_ms / 1000, p.value});
        br.scroll_if_due(p.x_ms / 1000, kPcrRepWindowS, kPcrRepScrollS);
    }
    // Keep what has scrolled out of the top chart's second from piling up;
    // the slower charts keep a minute behind their window.
    drop_hidden(t.points, t.axis_min - kPcrTopWindowMs);
    drop_hidden(bl.points, bl.axis_min - 60);
    drop_hidden(br.points, br.axis_min - 60);
    t.apply(t_.series, t_.x);
    bl.apply(bl_.series, bl_.x);
    br.apply(br_.series, br_.x);
    bl_.view->chart()->setTitle(
        QString::fromStdString(pcr_accuracy_title(feed_.acc_min(), feed_.acc_max())));
    br_.view->chart()->setTitle(
        QString::fromStdString(pcr_repetition_title(batch->rep_min, batch->rep_max)));
    fit_y(t_, t.points, true);
    fit_y(bl_, bl.points, false);
    fit_y(br_, br.points, false);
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
