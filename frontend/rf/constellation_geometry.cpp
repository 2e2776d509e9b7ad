/*
 * Builds ideal constellation points and the chart geometry (grid lines, axis levels, average
 * power) for a standard and constellation. ideal_points tries three sources in order: a single
 * 8PSK ring, the APSK ring tables, then square or cross QAM built by mirroring positive levels.
 * constellation_geometry takes levels and grid from the same tables and computes average power
 * from ideal_points, normalised by kIqScale squared. Without an active configuration it draws
 * terrestrial QAM256. Both tables are function-local statics built on first use.
 */
#include "frontend/rf/constellation_geometry.h"

#include <cmath>
#include <numbers>

#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

namespace k = constellation;

// Square and cross QAM: grid values and positive levels, terrestrial and
// cable (the cable chart packs its points closer to the centre).
struct QamShape {
    // Levels are the positive point coordinates on one axis. Grid values fall midway between
    // neighbouring levels plus one outer line: 228 between 112 and 344 for terrestrial QAM16.
    int constellation;
    std::vector<int> ter_grid, ter_levels;
    std::vector<int> cable_grid, cable_levels;
    bool cross;  // the corners of the square are not used
};

const std::vector<QamShape>& qam_shapes() {
    static const std::vector<QamShape> t = {
        {k::kQpsk, {504}, {252}, {504}, {252}, false},
        {k::kQam16, {228, 460}, {112, 344}, {184, 368}, {92, 276}, false},
        {k::kQam32, {128, 256, 384}, {64, 192, 320}, {128, 256, 384}, {64, 192, 320}, true},
        {k::kQam64,
         {108, 220, 332, 444},
         {52, 164, 276, 388},
         {88, 176, 264, 352},
         {44, 132, 220, 308},
         false},
        {k::kQam128,
         {64, 128, 192, 256, 320, 384},
         {32, 96, 160, 224, 288, 352},
         {64, 128, 192, 256, 320, 384},
         {32, 96, 160, 224, 288, 352},
         true},
        {k::kQam256,
         {56, 112, 168, 224, 280, 336, 392, 448},
         {28, 84, 140, 196, 252, 308, 364, 420},
         {44, 88, 132, 176, 220, 264, 308, 352},
         {22, 66, 110, 154, 198, 242, 286, 330},
         false},
    };
    return t;
}

// nullptr for PSK and APSK codes and for any constellation without a QAM entry.
const QamShape* qam_shape(int constellation) {
    for (const QamShape& s : qam_shapes())
        if (s.constellation == constellation) return &s;
    return nullptr;
}

// APSK rings: point count, radius, phase of the first point.
struct Ring {
    int count;
    double radius;
    double phase;
};
struct RingShape {
    int constellation;
    std::vector<Ring> rings;
};

constexpr double kQuarter = std::numbers::pi / 4;
constexpr int k8PskRadius = 364;

const std::vector<RingShape>& ring_shapes() {
    static const std::vector<RingShape> t = {
        {k::k8Apsk, {{4, 200, kQuarter}, {4, 380, 0}}},
        {k::k16Apsk, {{4, 160, kQuarter}, {12, 380, kQuarter / 3}}},
        {k::k16ApskL, {{4, 160, kQuarter}, {12, 380, kQuarter / 3}}},
        {k::k32Apsk1, {{4, 120, kQuarter}, {12, 260, kQuarter / 3}, {16, 420, 0}}},
        {k::k32Apsk2, {{4, 120, kQuarter}, {12, 260, kQuarter / 3}, {16, 420, 0}}},
        {k::k32ApskL, {{4, 120, kQuarter}, {12, 260, kQuarter / 3}, {16, 420, 0}}},
    };
    return t;
}

// Points are spaced 2π/count apart, starting at the phase. The inner 16APSK ring (4 points, radius
// 160, π/4) gives (113, 113), (-113, 113) and so on.
void add_ring(std::vector<IqPoint>& out, const Ring& r) {
    for (int n = 0; n < r.count; ++n) {
        const double a = r.phase + 2 * std::numbers::pi * n / r.count;
        out.push_back({int32_t(std::lround(r.radius * std::cos(a))),
                       int32_t(std::lround(r.radius * std::sin(a)))});
    }
}

// Mean squared magnitude in units of kIqScale squared; an empty set gives 0.
double average_power(const std::vector<IqPoint>& points) {
    if (points.empty()) return 0;
    double sum = 0;
    for (const IqPoint& p : points) sum += double(p.i) * p.i + double(p.q) * p.q;
    return sum / double(points.size()) / (double(kIqScale) * kIqScale);
}

}  // namespace

std::vector<IqPoint> ideal_points(int standard, int constellation) {
    std::vector<IqPoint> out;
    if (constellation == k::k8Psk) {
        add_ring(out, {8, k8PskRadius, 0});
        return out;
    }
    for (const RingShape& s : ring_shapes()) {
        if (s.constellation != constellation) continue;
        for (const Ring& r : s.rings) add_ring(out, r);
        return out;
    }
    const QamShape* shape = qam_shape(constellation);
    if (!shape) return out;
    // Only DVB-C takes the cable levels; satellite QPSK uses the terrestrial ones.
    const std::vector<int>& half =
        standard == standard::kDvbC ? shape->cable_levels : shape->ter_levels;
    std::vector<int> axis;
    // Negated levels in reverse, then the levels: terrestrial QAM16 gives -344, -112, 112, 344.
    for (auto it = half.rbegin(); it != half.rend(); ++it) axis.push_back(-*it);
    axis.insert(axis.end(), half.begin(), half.end());
    // Cross shapes leave out the outer corner of each quadrant: one point
    // for QAM32, the outer two by two for QAM128.
    const int corner = half.size() > 4 ? half[half.size() - 2] : half.back();
    for (int i : axis)
        for (int q : axis)
            if (!shape->cross || std::abs(i) < corner || std::abs(q) < corner)
                out.push_back({i, q});
    return out;
}

ConstellationGeometry constellation_geometry(int standard, int constellation,
                                             bool configuration_active) {
    ConstellationGeometry g;
    if (!configuration_active) {
        // Always present in the table, so the dereference has an entry.
        const QamShape& s = *qam_shape(k::kQam256);
        g.grid = s.ter_grid;
        g.levels = s.ter_levels;
        g.level_count = int(2 * g.levels.size());
        g.average_power = average_power(ideal_points(standard::kDvbT, k::kQam256));
        return g;
    }
    // Computed before the branches, so rings get it too; an unknown constellation gives 0.
    g.average_power = average_power(ideal_points(standard, constellation));
    if (constellation == k::k8Psk) {
        // Per axis: 0, the diagonal points and the points on the axes.
        const int diagonal = int(std::lround(k8PskRadius / std::numbers::sqrt2));
        g.levels = {0, diagonal, k8PskRadius};
        g.level_count = 5;
        return g;
    }
    for (const RingShape& s : ring_shapes()) {
        if (s.constellation != constellation) continue;
        // APSK charts get only the ring flag and power, with no levels or grid.
        g.rings = true;
        return g;
    }
    const QamShape* shape = qam_shape(constellation);
    if (!shape) return g;
    const bool cable = standard == standard::kDvbC;
    g.levels = cable ? shape->cable_levels : shape->ter_levels;
    // One level per sign: QAM64 has 4 levels, giving 8.
    g.level_count = int(2 * g.levels.size());
    // Satellite QPSK has its level but no grid.
    if (!is_satellite(standard)) g.grid = cable ? shape->cable_grid : shape->ter_grid;
    return g;
}

}  // namespace zentrio::frontend
