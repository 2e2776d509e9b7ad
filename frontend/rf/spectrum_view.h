#pragma once
// The "FFT" view without its chart: the axes and points of one 1400-bin
// spectrum read. Terrestrial and cable channels are drawn in absolute MHz
// around the tuned frequency, the channel's bins spread evenly across it;
// satellite ones in MHz of offset from the carrier.
#include <vector>

#include "frontend/driver_interface/front_end_status.h"
#include "frontend/rf/echo_view.h"

namespace zentrio::frontend {

struct SpectrumDrawing {
    bool available = true;  // false: the receiver offers no spectrum here
    ChartAxis left, bottom;
    std::vector<ChartPoint> points;
};

// status < 0: the read failed (unavailable on this receiver).
SpectrumDrawing draw_spectrum(int standard, int bandwidth_hz, int tuned_frequency,
                              const Spectrum& spectrum, int status = 0);

// A centred moving average over `width` points (odd), for the area's outline.
std::vector<ChartPoint> smooth(const std::vector<ChartPoint>& points, int width);

}  // namespace zentrio::frontend
