#pragma once
// The "PCR" page: the PCR PID list with its "Pause"/"Start" button, the
// accuracy chart over one second ("PCR_Chart_T"), the accuracy over twenty
// seconds ("PCR_Chart_BL") and the repetition over ten ("PCR_Chart_BR").
#include <QList>
#include <QPointF>
#include <QWidget>
#include <optional>

#include "analysis/charts/chart_feeder.h"

class QChartView;
class QLineSeries;
class QListWidget;
class QPushButton;
class QValueAxis;
class QSplitter;

namespace zentrio {

class PcrChartsWidget : public QWidget {
    Q_OBJECT
  public:
    // One chart's points and window, edited before they go to its series.
    struct Edit {
        QList<QPointF> points;
        double axis_min;
        double axis_width;
    };

    explicit PcrChartsWidget(PcrFeed& feed, QWidget* parent = nullptr);

    // Phase 3 of the chart feeder.
    void refresh();
    // Back to the initial titles and empty series (a new acquisition).
    void clear();
    // Draws what a refresh held back while the page was out of sight: a
    // report reads the series whichever page is in front.
    void bring_up_to_date();

    QListWidget* pcr_list() const { return list_; }
    QPushButton* pause_button() const { return pause_; }
    QChartView* chart_t() const { return view_t_; }
    QChartView* chart_bl() const { return view_bl_; }
    QChartView* chart_br() const { return view_br_; }
    QLineSeries* series_t() const { return series_t_; }
    QLineSeries* series_l() const { return series_l_; }
    QLineSeries* series_r() const { return series_r_; }
    double marker_value(int which) const { return markers_[which]; }

    // Point size of the three charts' axis labels and titles.
    void set_axis_font_size(int points);

    // The list box click on a row "0x%X (%u)...".
    void select_row(int row);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  signals:
    // "Pause" pressed (true) or "Start" pressed (false).
    void pauseToggled(bool paused);

  private:
    struct Chart {
        QChartView* view;
        QLineSeries* series;
        QValueAxis* x;
        QValueAxis* y;
        QLineSeries* marker;  // horizontal marker line, or null
        QString y_title;      // the value axis's whole title
    };
    Chart make_chart(const char* name, const char* series_name, const QString& title,
                     const QString& x_title, const QString& y_title, bool with_marker);
    void set_marker(int which, double value);
    void update_marker(const Chart& c, double value);
    static void fit_y(const Chart& c, const QList<QPointF>& points, bool spikes);
    // What the three charts are to show, gathered while the page is out of
    // sight and drawn when it is shown.
    struct Pending {
        Edit t, bl, br;
        int32_t rep_min, rep_max;
    };
    void draw_pending();
    // Time labels and value ticks spaced for each chart's size, so that
    // every label shows whole.
    void fit_ticks();

    PcrFeed& feed_;
    PcrChartRun run_;
    QListWidget* list_;
    QPushButton* pause_;
    QChartView* view_t_;
    QChartView* view_bl_;
    QChartView* view_br_;
    QLineSeries* series_t_;
    QLineSeries* series_l_;
    QLineSeries* series_r_;
    Chart t_{}, bl_{}, br_{};
    double markers_[2] = {0, 0};
    std::optional<Pending> pending_;
};

}  // namespace zentrio
