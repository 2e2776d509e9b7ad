#pragma once
// The three RF views in their page control ("Constellation", "Echoes" or
// "Equalizer", "FFT"), drawn with Qt Charts from the RF display's facts.
// A timer at display rate redraws the view that is shown, and only when
// its data changed: the RF thread never waits for a chart.
#include <QTabWidget>
#include <QTimer>
#include <vector>

#include "frontend/rf/rf_display.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QAreaSeries;
class QTableWidget;
class QToolButton;
class QValueAxis;

namespace zentrio::frontend {

class PointCloudItem;

inline constexpr int kViewRefreshMs = 100;

class RfViewsWidget : public QTabWidget {
    Q_OBJECT
  public:
    RfViewsWidget(RfShared& shared, RfDisplay& display, QWidget* parent = nullptr);

    // The echoes page for a standard: "Echoes" bars or the "Equalizer" line.
    void set_up_echo_page();
    // Constellation grid and levels from the display, echo cells cleared.
    void reset_views();
    // Redraws the view shown when its data changed.
    void redraw_current();
    void draw_constellation();
    void draw_echoes();
    void draw_spectrum();
    void show_buffering(bool on);
    // The echo grid beside the chart (small layouts) instead of the one under it.
    void set_vertical_echo_grid(bool on);

    // Event handlers, named after their control and event.
    void PageControl2Change(int index);
    void CaptureBtnClick();

    QChartView* IQChart = nullptr;
    QChartView* EchoesChart = nullptr;
    QChartView* FFTChart = nullptr;
    QTableWidget* BEchoesGrid = nullptr;
    QTableWidget* VEchoesGrid = nullptr;
    QToolButton* CaptureBtn = nullptr;
    QLabel* BufferingBanner = nullptr;

    // How often each chart was drawn (tests and the live measure).
    int constellation_draws() const { return constellation_draws_; }
    int spectrum_draws() const { return spectrum_draws_; }
    // What the charts hold now.
    int constellation_points() const;
    int echo_points() const;
    int equalizer_points() const;
    int spectrum_points() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* build_constellation_page();
    QWidget* build_echoes_page();
    QWidget* build_fft_page();
    void place_capture_button();
    void place_overlays();
    void fill_echo_grids(const EchoDrawing& d);

    RfShared& shared_;
    RfDisplay& display_;
    QTimer view_timer_;
    QWidget* iq_panel_ = nullptr;
    QWidget* echoes_page_ = nullptr;

    QChart* iq_chart_ = nullptr;
    PointCloudItem* iq_points_ = nullptr;
    QValueAxis* iq_x_ = nullptr;
    QValueAxis* iq_y_ = nullptr;

    QChart* echo_chart_ = nullptr;
    QLineSeries* echo_bars_ = nullptr;
    QLineSeries* eq_line_ = nullptr;
    QLineSeries* colour_line_ = nullptr;
    QValueAxis* echo_x_ = nullptr;
    QValueAxis* echo_y_ = nullptr;

    QChart* fft_chart_ = nullptr;
    QLineSeries* fft_upper_ = nullptr;
    QLineSeries* fft_lower_ = nullptr;
    QAreaSeries* fft_area_ = nullptr;
    QValueAxis* fft_x_ = nullptr;
    QValueAxis* fft_y_ = nullptr;

    QLabel* iq_unavailable_ = nullptr;
    QLabel* echoes_unavailable_ = nullptr;
    QLabel* fft_unavailable_ = nullptr;

    uint64_t drawn_constellation_ = ~uint64_t(0);
    uint64_t drawn_echoes_ = ~uint64_t(0);
    uint64_t drawn_spectrum_ = ~uint64_t(0);
    int constellation_draws_ = 0, spectrum_draws_ = 0;
};

}  // namespace zentrio::frontend
