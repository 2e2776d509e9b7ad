/*
 * Turns a standard into the echo page's chart setup and turns one echo or equalizer read into what
 * the chart draws. Terrestrial standards get bars of echo power in percent of the full amplitude
 * 255 against time in µs, plus the text cells of the grid. The other standards get a line of
 * equalizer coefficients, one point every 10 units of the index axis.
 */
#include "frontend/rf/echo_view.h"

#include <algorithm>

#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

constexpr int kFullAmplitude = 255;
constexpr double kTapSpacing = 10;
constexpr double kCableTapAxis = 480, kSatelliteTapAxis = 110;
constexpr double kTapRange = 250;

}  // namespace

EchoPageSetup set_up_echo_page(int standard) {
    EchoPageSetup s;
    if (is_terrestrial(standard)) {
        s.caption = "Echoes";
        s.bars = true;
        s.left = {"Amplitude power (%)", 0, 100, 20};
        s.bottom = {"Time location (\xC2\xB5s)", 0, 0, 50, true};
        return s;
    }
    s.caption = "Equalizer";
    s.equalizer = s.colour_line = s.line = true;
    // The tap axis is symmetric at plus and minus 250, with labels but no ticks.
    s.left = {"", -kTapRange, kTapRange, kTapRange, false, true, false};
    s.bottom = {"Coefficient index",
                0,
                standard == standard::kDvbC ? kCableTapAxis : kSatelliteTapAxis,
                10,
                false,
                false,
                false};
    return s;
}

EchoDrawing draw_echoes(int standard, const EchoBuffer& b) {
    EchoDrawing d;
    // A negative status marks the drawing unavailable; the points are still built as below.
    d.available = b.status >= 0;
    if (!is_terrestrial(standard)) {
        d.equalizer = true;
        // A read that is not an equalizer read draws no line, and the tap count is capped at
        // kMaxEqualizerTaps.
        const int count = b.equalizer ? std::min(b.count, kMaxEqualizerTaps) : 0;
        for (int i = 0; i < count; ++i)
            d.line.push_back({kTapSpacing * i, double(b.taps.coefficient[size_t(i)])});
        return d;
    }
    // The main path and the far corner keep the axis in place.
    d.bars = {{0, 100}, {100, 0}};
    // An equalizer read or an empty echo read leaves only the two fixed points and empty cells.
    if (b.equalizer || b.count == 0) return d;
    for (size_t i = 0; i < size_t(kEchoCount); ++i) {
        const int a = b.echoes.amplitude[i];
        if (a == 0) continue;
        // Example: amplitude 128 gives 50.2 %, and the cell shows 50 because int() truncates.
        const double percent = a * 100.0 / kFullAmplitude;
        d.bars.push_back({double(b.echoes.location_us[i]), percent});
        d.cells[i] = {std::to_string(b.echoes.location_us[i]), std::to_string(int(percent))};
    }
    return d;
}

}  // namespace zentrio::frontend
