/*
 * Keeps the received IQ points for drawing and, for DVB-C and satellite standards, estimates MER
 * from them in batches. reset loads the geometry (and, for ring constellations, the ideal points)
 * and empties every queue. add appends to the display queue, feeds plotted points to the MER
 * buffer and trims both queues to the display limit. take_new moves the display queue behind the
 * kept queue, and points() returns both, oldest first, through the same plotting filter.
 * estimate_mer decides each axis value against the geometry's signed levels, scaled so the full
 * scale is 1, or decides each point against the nearest ring point.
 */
#include "frontend/rf/constellation_view.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

// DVB-T's continual pilots sit boosted on the I axis between these.
constexpr int kPilotLow = 308, kPilotHigh = 420, kPilotSpread = 28;
// Levels are scaled to at most 1, so a value more than 5 full scales from every level finds none;
// nearest then returns NaN.
constexpr double kNoLevel = 5.0;  // farther than any level of the full scale

bool estimated_standard(int standard) {
    return standard == standard::kDvbC || is_satellite(standard);
}

// Level 0 is pushed once rather than as -0 and +0. Example: levels {56, 168} give -0.125, 0.125,
// -0.375, 0.375.
std::vector<double> signed_levels(const ConstellationGeometry& g) {
    std::vector<double> out;
    for (int l : g.levels) {
        if (l == 0) {
            out.push_back(0);
            continue;
        }
        out.push_back(-double(l) / kIqScale);
        out.push_back(double(l) / kIqScale);
    }
    return out;
}

// The first of equally near levels wins.
double nearest(const std::vector<double>& levels, double v) {
    // NaN is returned when there are no levels or when every level is kNoLevel or farther away.
    double best = std::numeric_limits<double>::quiet_NaN();
    double distance = kNoLevel;
    for (double l : levels) {
        const double d = std::abs(v - l);
        if (d < distance) {
            distance = d;
            best = l;
        }
    }
    return best;
}

// Error of zero or less gives the fixed ceiling instead of dividing by zero. Example: signal 1,
// error 0.01 gives 20 dB.
double ratio_db(double signal, double error) {
    if (error <= 0) return kMerCeilingDb;
    if (signal <= 0) return 0;
    return 10 * std::log10(signal / error);
}

// Works in raw chart units: each point adds its squared distance to the nearest ideal point as
// error and that point's power as signal, and the ratio does not depend on the unit.
double estimate_rings(std::span<const IqPoint> points, const std::vector<IqPoint>& ideal) {
    double signal = 0, error = 0;
    for (const IqPoint& p : points) {
        const IqPoint* best = nullptr;
        double best_d = std::numeric_limits<double>::max();
        for (const IqPoint& r : ideal) {
            const double di = double(p.i) - r.i, dq = double(p.q) - r.q;
            const double d = di * di + dq * dq;
            if (d < best_d) {
                best_d = d;
                best = &r;
            }
        }
        // best stays null only when there are no ideal points, and then the point adds nothing.
        if (!best) continue;
        signal += double(best->i) * best->i + double(best->q) * best->q;
        error += best_d;
    }
    return ratio_db(signal, error);
}

}  // namespace

// Example for DVB-T: (350, 10) falls in the pilot band and is dropped, while (350, 40) is plotted.
bool plotted_point(int standard, IqPoint p) {
    if (p.i == 0 && p.q == 0) return false;
    if (standard != standard::kDvbT) return true;
    const int ai = std::abs(p.i), aq = std::abs(p.q);
    if (ai > kIqScale || aq > kIqScale) return false;
    return !(ai > kPilotLow && ai < kPilotHigh && aq < kPilotSpread);
}

double estimate_mer(std::span<const IqPoint> points, const ConstellationGeometry& g, bool cable,
                    const std::vector<IqPoint>& ring_points) {
    if (points.empty()) return 0;
    if (g.rings) return estimate_rings(points, ring_points);
    const std::vector<double> levels = signed_levels(g);
    double error = 0, signal = 0;
    for (const IqPoint& p : points) {
        for (const double v : {double(p.i) / kIqScale, double(p.q) / kIqScale}) {
            if (v == 0) continue;  // no error, no signal
            const double level = nearest(levels, v);
            if (std::isnan(level)) {
                // No level to decide against: the value is all error.
                error += v * v;
                continue;
            }
            const double e = v - level;
            error += e * e;
            signal += level * level;
        }
    }
    // Both sums are divided by the number of points, not by the number of axis values.
    const double n = double(points.size());
    // Cable compares the error with the geometry's average power; the decided levels' own power is
    // not used.
    if (cable) return ratio_db(g.average_power, error / n);
    return ratio_db(signal / n, error / n);
}

void ConstellationView::reset(int standard, int constellation, bool configuration_active) {
    standard_ = standard;
    constellation_ = constellation;
    geometry_ = constellation_geometry(standard, constellation, configuration_active);
    // Ring points are filled only for ring geometries; estimate_rings needs them.
    rings_ = geometry_.rings ? ideal_points(standard, constellation) : std::vector<IqPoint>{};
    display_.clear();
    kept_.clear();
    mer_buffer_.clear();
}

void ConstellationView::add(std::span<const IqPoint> fresh) {
    const bool estimate = estimated_standard(standard_);
    for (const IqPoint& p : fresh) {
        display_.push_back(p);
        // Every point goes to the display queue, but only plotted points of estimated standards go
        // to the MER buffer.
        if (!estimate || !plotted_point(standard_, p)) continue;
        mer_buffer_.push_back(p);
        // Clearing after each full buffer means each estimate uses its own separate batch of
        // kMerSamples points.
        if (mer_buffer_.size() == kMerSamples) {
            computed_mer_ =
                estimate_mer(mer_buffer_, geometry_, standard_ == standard::kDvbC, rings_);
            has_mer_ = true;
            mer_buffer_.clear();
        }
    }
    // The oldest points go first: kept ones before display ones. Example: 4990 kept and 20 new
    // drop 10 kept points.
    while (display_.size() + kept_.size() > kIqDisplayLimit) {
        if (!kept_.empty()) {
            kept_.pop_front();
        } else {
            display_.pop_front();
        }
    }
}

bool ConstellationView::take_new() {
    if (display_.empty()) return false;
    // Appending after the kept queue keeps the order oldest first.
    kept_.insert(kept_.end(), display_.begin(), display_.end());
    display_.clear();
    return true;
}

std::vector<IqPoint> ConstellationView::points() const {
    std::vector<IqPoint> out;
    out.reserve(kept_.size() + display_.size());
    // The filter runs on every call, so the result can be shorter than kept_size() +
    // display_size().
    for (const auto* q : {&kept_, &display_})
        for (const IqPoint& p : *q)
            if (plotted_point(standard_, p)) out.push_back(p);
    return out;
}

}  // namespace zentrio::frontend
