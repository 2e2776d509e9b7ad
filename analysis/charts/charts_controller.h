#pragma once
// Runs each chart group's refresh on the main thread for the chart feeder.
#include <QPointer>
#include <QTableWidget>

#include "analysis/charts/bitrate_chart_widget.h"
#include "analysis/charts/graph_thread.h"
#include "analysis/charts/pcr_charts_widget.h"
#include "analysis/charts/services_chart_widget.h"

namespace zentrio {

class ChartsController final : public ChartTarget {
public:
    ChartsController(AnalysisState& state, BitrateChartWidget& bitrate, ServicesChartWidget& services,
                     QTableWidget& services_grid, PcrChartsWidget& pcr, StreamPidsFn stream_pids = {})
        : state_(state),
          bitrate_(&bitrate),
          services_(&services),
          services_grid_(&services_grid),
          pcr_(&pcr),
          stream_pids_(std::move(stream_pids)) {}

    void refresh_charts(ChartPhase phase) override;
    void set_stream_pids(StreamPidsFn fn) { stream_pids_ = std::move(fn); }

private:
    AnalysisState& state_;
    // The widgets belong to the window; a refresh after they are gone does nothing.
    QPointer<BitrateChartWidget> bitrate_;
    QPointer<ServicesChartWidget> services_;
    QPointer<QTableWidget> services_grid_;
    QPointer<PcrChartsWidget> pcr_;
    StreamPidsFn stream_pids_;
};

}  // namespace zentrio
