#pragma once
// Where the points of each constellation sit in the RF views' chart units
// (full scale 448 on each axis), with the grid lines drawn behind them and
// the per-axis ideal levels the MER estimate decides against. The emulated
// demodulator's IQ capture delivers its points in the same units.
#include <cstdint>
#include <vector>

namespace zentrio::frontend {

inline constexpr int kIqScale = 448;      // 8 grid units of 56
inline constexpr int kIqAxisLimit = 512;  // chart axes -512 .. 512
inline constexpr int kIqAxisIncrement = 112;

struct IqPoint {
    int32_t i = 0, q = 0;
    bool operator==(const IqPoint&) const = default;
};

struct ConstellationGeometry {
    // Each value g draws lines at -g and +g on both axes.
    std::vector<int> grid;
    // Positive ideal levels of one axis; the estimate uses -L and +L.
    std::vector<int> levels;
    // Ideal levels per axis (J) and the average power of the ideal points
    // in units of the full scale (P).
    int level_count = 0;
    double average_power = 0;
    // Rings of an APSK constellation: no grid, no per-axis levels.
    bool rings = false;
};

// The geometry of a standard's constellation (driver codes). Without an
// active configuration the terrestrial QAM256 grid is shown.
ConstellationGeometry constellation_geometry(int standard, int constellation,
                                             bool configuration_active = true);

// The ideal points themselves (square and cross QAM, PSK and APSK rings).
std::vector<IqPoint> ideal_points(int standard, int constellation);

}  // namespace zentrio::frontend
