#pragma once
// The "Constellation" view without its chart: the points to draw (the
// last 5000 received, the display queue feeding the kept queue), which of
// them are plotted, and the MER estimated from the points for the
// standards whose demodulator reports none (DVB-C, DVB-S, DVB-S2).
#include <cstddef>
#include <deque>
#include <span>
#include <vector>

#include "frontend/rf/constellation_geometry.h"

namespace zentrio::frontend {

inline constexpr size_t kIqDisplayLimit = 5000;
inline constexpr size_t kMerSamples = 100;
// Shown when the points sit exactly on their ideal levels.
inline constexpr double kMerCeilingDb = 50.0;

// Whether a received point is plotted: (0, 0) never; DVB-T leaves out what
// lies beyond the outer levels and its boosted pilots on the I axis.
bool plotted_point(int standard, IqPoint p);

// MER in dB of the points against a geometry: per-axis decisions against
// the ideal levels; cable weighs the error against the constellation's
// average power, the others against the decided levels' own power. APSK
// decides against the nearest ring point. Needs at least one point.
double estimate_mer(std::span<const IqPoint> points, const ConstellationGeometry& geometry,
                    bool cable, const std::vector<IqPoint>& ring_points = {});

class ConstellationView {
  public:
    // Reset of the RF views: the standard's grid and levels, no points.
    void reset(int standard, int constellation, bool configuration_active);

    // New samples of the RF thread. The display queue keeps the newest
    // 5000 together with the kept ones; each plotted point of DVB-C, DVB-S
    // and DVB-S2 goes into the MER buffer, whose every 100th point sets the
    // computed MER.
    void add(std::span<const IqPoint> fresh);
    // When new points arrived since the last call: moves them to the kept
    // queue and returns true; the chart then shows points().
    bool take_new();
    // Received points to draw, oldest first (already filtered).
    std::vector<IqPoint> points() const;

    const ConstellationGeometry& geometry() const { return geometry_; }
    int standard() const { return standard_; }
    int constellation() const { return constellation_; }
    // MER of the last full buffer; valid when has_mer().
    double computed_mer() const { return computed_mer_; }
    bool has_mer() const { return has_mer_; }
    size_t display_size() const { return display_.size(); }
    size_t kept_size() const { return kept_.size(); }

  private:
    ConstellationGeometry geometry_;
    std::vector<IqPoint> rings_;
    int standard_ = -1;
    int constellation_ = -1;
    std::deque<IqPoint> display_;  // received, not drawn yet
    std::deque<IqPoint> kept_;     // drawn, redrawn with the next ones
    std::vector<IqPoint> mer_buffer_;
    double computed_mer_ = 0;
    bool has_mer_ = false;
};

}  // namespace zentrio::frontend
