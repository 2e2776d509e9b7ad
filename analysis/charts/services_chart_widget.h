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

    QPieSeries* series() const { return series_; }
    // Full labels (the slices show the part before the first "(").
    QStringList labels() const;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void draw(const std::vector<ServiceSlice>& slices);
    static void fill_grid(const std::vector<ServiceSlice>& slices, QTableWidget& grid);

    QPieSeries* series_;
    QStringList labels_;
    // The newest slices while the pie is out of sight.
    std::optional<std::vector<ServiceSlice>> pending_;
};

}  // namespace zentrio
