#pragma once
// The services pie ("ServiceChart", series "ServiceSeries"): each
// service's share of the bitrate; also fills the rate column of the
// services grid.
#include <QChartView>
#include <optional>
#include <vector>

#include "analysis/charts/chart_feeder.h"

class QPieSeries;
class QTableWidget;

namespace zentrio {

class ServicesChartWidget : public QChartView {
    Q_OBJECT
  public:
    explicit ServicesChartWidget(QWidget* parent = nullptr);

    void clear();
    // Slices in program order; the "Bitrate" column (6) of the grid row
    // whose "ID" cell names the program gets the rate text.
    void refresh(const std::vector<ServiceSlice>& slices, QTableWidget* services_grid);
    // Draws the slices a refresh held back while the page was out of sight:
    // a report reads the series whichever page is in front.
    void bring_up_to_date();

    QPieSeries* series() const { return series_; }
    // Full labels (the slices show the part before the first "(").
    QStringList labels() const;

  protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void draw(const std::vector<ServiceSlice>& slices);
    static void fill_grid(const std::vector<ServiceSlice>& slices, QTableWidget& grid);
    // A narrow chart (a small screen) has no room for names around the pie:
    // its slices lose their labels and the legend beside it names them.
    void fit_to_width();
    bool label_visible(double rate, double total) const;

    QPieSeries* series_;
    QStringList labels_;
    bool narrow_ = false;
    // The newest slices while the pie is out of sight.
    std::optional<std::vector<ServiceSlice>> pending_;
};

}  // namespace zentrio
