/*
 * Turns a feeder phase into one widget refresh, computing that widget's data from the shared
 * state. Each widget is reached through a QPointer, so a destroyed widget is skipped.
 */
#include "analysis/charts/charts_controller.h"

namespace zentrio {

void ChartsController::refresh_charts(ChartPhase phase) {
    switch (phase) {
        case ChartPhase::Bitrate:
            if (bitrate_)
                bitrate_->refresh(bitrate_values(state_.values),
                                  [this](uint16_t pid) { return pid_series_mbit(state_, pid); });
            break;
        case ChartPhase::Services:
            if (services_) services_->refresh(service_slices(state_, stream_pids_), services_grid_.data());
            break;
        case ChartPhase::Pcr:
            if (pcr_) pcr_->refresh();
            break;
    }
}

}  // namespace zentrio
