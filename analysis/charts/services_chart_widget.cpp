#include "analysis/charts/services_chart_widget.h"

#include <QPieSeries>
#include <QPieSlice>
#include <QTableWidget>

#include "analysis/charts/chart_style.h"

namespace zentrio {

namespace {

// Below this width the slices' labels around the pie would be cut.
constexpr int kNarrowChartWidth = 480;
// A slice under this share of the total has no label: too thin to point at.
constexpr double kLeastLabelledShare = 0.03;

constexpr int kIdColumn = 2;
constexpr int kBitrateColumn = 6;

// The drawn label is the text before the first "(".
QString drawn_label(const QString& label) {
    const qsizetype open = label.indexOf(QLatin1Char('('));
    return (open < 0 ? label : label.left(open)).trimmed();
}

}  // namespace

ServicesChartWidget::ServicesChartWidget(QWidget* parent) : QChartView(parent) {
    setObjectName(QStringLiteral("ServiceChart"));
    auto* c = new QChart;
    style_chart(c);
    c->legend()->setAlignment(Qt::AlignRight);
    c->legend()->setShowToolTips(true);  // a name cut short shows whole in its tip
    series_ = new QPieSeries;
    series_->setObjectName(QStringLiteral("ServiceSeries"));
    // Room outside the pie for the slices' labels of long service names.
    series_->setPieSize(0.6);
    c->addSeries(series_);
    setChart(c);
    setRenderHint(QPainter::Antialiasing);
}

void ServicesChartWidget::clear() {
    series_->clear();
    labels_.clear();
    pending_.reset();
}

QStringList ServicesChartWidget::labels() const {
    return labels_;
}

void ServicesChartWidget::refresh(const std::vector<ServiceSlice>& slices, QTableWidget* grid) {
    labels_.clear();
    for (const ServiceSlice& s : slices) labels_ << QString::fromStdString(s.label);
    if (grid != nullptr) fill_grid(slices, *grid);
    if (hidden_in_shown_window(this)) {
        pending_ = slices;
        return;
    }
    pending_.reset();
    draw(slices);
}

void ServicesChartWidget::showEvent(QShowEvent* e) {
    QChartView::showEvent(e);
    bring_up_to_date();
}

void ServicesChartWidget::bring_up_to_date() {
    if (!pending_) return;
    const std::vector<ServiceSlice> slices = std::move(*pending_);
    pending_.reset();
    draw(slices);
}

void ServicesChartWidget::draw(const std::vector<ServiceSlice>& slices) {
    setUpdatesEnabled(false);
    double total = 0;
    for (const ServiceSlice& s : slices) total += s.rate;
    // The same services as last time keep their slices and take the new
    // rates: slices made anew make the chart lay out its legend again.
    const QList<QPieSlice*> shown = series_->slices();
    bool same = shown.size() == qsizetype(slices.size());
    for (size_t k = 0; same && k < slices.size(); ++k)
        same = shown[qsizetype(k)]->label() == drawn_label(QString::fromStdString(slices[k].label));
    if (!same) series_->clear();
    for (size_t k = 0; k < slices.size(); ++k) {
        const ServiceSlice& s = slices[k];
        QPieSlice* slice = nullptr;
        if (same) {
            slice = shown[qsizetype(k)];
            if (slice->value() != s.rate) slice->setValue(s.rate);
        } else {
            slice = series_->append(drawn_label(QString::fromStdString(s.label)), s.rate);
            slice->setLabelFont(QFont(slice->labelFont().family(), 8));
        }
        const bool visible = label_visible(s.rate, total);
        if (slice->isLabelVisible() != visible) slice->setLabelVisible(visible);
    }
    setUpdatesEnabled(true);
}

void ServicesChartWidget::fill_grid(const std::vector<ServiceSlice>& slices, QTableWidget& grid) {
    for (const ServiceSlice& s : slices) {
        for (int row = 0; row < grid.rowCount(); ++row) {
            const QTableWidgetItem* id = grid.item(row, kIdColumn);
            if (id == nullptr || !id_cell_matches(id->text().toStdString(), s.program_number))
                continue;
            QTableWidgetItem* cell = grid.item(row, kBitrateColumn);
            if (cell == nullptr) {
                cell = new QTableWidgetItem;
                grid.setItem(row, kBitrateColumn, cell);
            }
            const QString rate = QString::fromStdString(s.rate_text);
            if (cell->text() != rate) cell->setText(rate);
            break;
        }
    }
}

bool ServicesChartWidget::label_visible(double rate, double total) const {
    return !narrow_ && total > 0 && rate / total > kLeastLabelledShare;
}

void ServicesChartWidget::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    fit_to_width();
}

void ServicesChartWidget::fit_to_width() {
    const bool narrow = width() < kNarrowChartWidth;
    if (narrow == narrow_) return;
    narrow_ = narrow;
    double total = 0;
    for (const QPieSlice* slice : series_->slices()) total += slice->value();
    for (QPieSlice* slice : series_->slices())
        slice->setLabelVisible(label_visible(slice->value(), total));
}

}  // namespace zentrio
