/*
 * Turns one spectrum read into chart axes and points, and smooths a series for drawing.
 * Terrestrial standards use their bandwidth in whole MHz and cable a fixed 8 MHz, both through
 * draw_channel. Every other standard is laid out over all bins by draw_offsets, and both size the
 * level axis with LevelRange.
 */
#include "frontend/rf/spectrum_view.h"

#include <algorithm>
#include <limits>

#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

constexpr int kLevelStep = 50;
constexpr int kLowLevel = 60, kLowAxis = 10;
constexpr int kCableBandwidthMhz = 8;

struct LevelRange {
    int largest = 0;
    int smallest_positive = std::numeric_limits<int>::max();
    void add(int level) {
        largest = std::max(largest, level);
        if (level > 0) smallest_positive = std::min(smallest_positive, level);
    }
    ChartAxis axis() const {
        ChartAxis a;
        // The top is always one step above the loudest level: 173 gives (3 + 1) * 50 = 200, and
        // exactly 200 gives 250.
        a.max = double((largest / kLevelStep + 1) * kLevelStep);
        // A quietest positive level of 120 gives a floor of 70. A level of 60 or less gives 10, as
        // does a read with no positive level, which the next line catches.
        a.min = smallest_positive <= kLowLevel ? kLowAxis : double(smallest_positive - kLevelStep);
        if (smallest_positive == std::numeric_limits<int>::max()) a.min = kLowAxis;
        return a;
    }
};

// A channel of whole MHz around the tuned frequency.
void draw_channel(SpectrumDrawing& d, int bandwidth_mhz, int tuned_frequency, const Spectrum& s) {
    // Narrow channels (1.7 MHz) still get the three middle MHz.
    const int h = std::max(1, bandwidth_mhz / 2);
    LevelRange range;
    int first = -1, last = -1, lowest = 0, highest = 0;
    // For 8 MHz, h is 4. Only offsets from -4 to 4 count, and lowest and highest count the bins at
    // exactly -4 and 4.
    for (int k = 0; k < kSpectrumBins; ++k) {
        const int off = s.offset_mhz[size_t(k)];
        if (off < -h || off > h) continue;
        range.add(s.level[size_t(k)]);
        if (first < 0) first = k;
        last = k;
        if (off < 1 - h) ++lowest;
        if (off > h - 1) ++highest;
    }
    d.left = range.axis();
    const double centre = tuned_frequency / 1e6;
    d.bottom.min = centre - (h + 0.5);
    d.bottom.max = centre + (h + 0.5);
    // No bin fell in the channel, so the axes are set but no points are drawn.
    if (first < 0) return;
    // Half of the edge bins go, unless that would leave nothing.
    const int total = last - first + 1;
    int drop_low = lowest / 2, drop_high = highest / 2;
    if (drop_low + drop_high >= total) drop_low = drop_high = 0;
    const int kept = total - drop_low - drop_high;
    // Kept bins are spread evenly over the 2h + 1 MHz from the axis's left end, whatever their own
    // offsets: 180 bins over 9 MHz fall 0.05 MHz apart.
    const double step = double(2 * h + 1) / kept;
    const int first_kept = first + drop_low;
    for (int k = first_kept; k <= last - drop_high; ++k)
        d.points.push_back({(k - first_kept) * step + d.bottom.min, double(s.level[size_t(k)])});
}

// Offsets either side of the carrier.
void draw_offsets(SpectrumDrawing& d, const Spectrum& s) {
    LevelRange range;
    int negative = 0, positive = 0;
    for (int k = 0; k < kSpectrumBins; ++k) {
        range.add(s.level[size_t(k)]);
        negative = std::max(negative, -s.offset_mhz[size_t(k)]);
        positive = std::max(positive, s.offset_mhz[size_t(k)]);
    }
    d.left = range.axis();
    d.bottom.min = -negative;
    d.bottom.max = positive;
    // Silent bins still take their place in the spacing, so they leave gaps rather than closing
    // up.
    const double step = double(negative + positive + 1) / kSpectrumBins;
    for (int k = 0; k < kSpectrumBins; ++k)
        if (s.level[size_t(k)] > 0)
            d.points.push_back({k * step + d.bottom.min, double(s.level[size_t(k)])});
}

}  // namespace

SpectrumDrawing draw_spectrum(int standard, int bandwidth_hz, int tuned_frequency,
                              const Spectrum& spectrum, int status) {
    SpectrumDrawing d;
    d.bottom.title = "Frequency (MHz)";
    // A failed read returns with only the bottom title set.
    d.available = status >= 0;
    if (!d.available) return d;
    if (is_terrestrial(standard)) {
        draw_channel(d, bandwidth_hz / 1'000'000, tuned_frequency, spectrum);
    } else if (standard == standard::kDvbC) {
        draw_channel(d, kCableBandwidthMhz, tuned_frequency, spectrum);
    } else {
        draw_offsets(d, spectrum);
    }
    return d;
}

std::vector<ChartPoint> smooth(const std::vector<ChartPoint>& points, int width) {
    if (width < 2 || points.size() < 3) return points;
    // Each output averages points k - half to k + half, so width 5 or 4 spans five points. At the
    // ends the window is cut off and count shrinks, so point 0 averages points 0 to half.
    const int half = width / 2;
    const int n = int(points.size());
    std::vector<ChartPoint> out(points.size());
    double sum = 0;
    int count = 0;
    // A running window: add the point entering, drop the one leaving.
    for (int k = 0; k < std::min(half, n); ++k) {
        sum += points[size_t(k)].y;
        ++count;
    }
    for (int k = 0; k < n; ++k) {
        if (k + half < n) {
            sum += points[size_t(k + half)].y;
            ++count;
        }
        if (k - half - 1 >= 0) {
            sum -= points[size_t(k - half - 1)].y;
            --count;
        }
        out[size_t(k)] = {points[size_t(k)].x, sum / count};
    }
    return out;
}

}  // namespace zentrio::frontend
