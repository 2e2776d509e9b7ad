/*
 * Checks the pure pieces behind the RF graphs and statistics: which IQ points are plotted, the
 * constellation view's bounded buffer and MER estimate, the geometry tables, the echo and
 * equalizer drawing, the spectrum axes and smoothing, and the running minimum, maximum and average
 * of RfStatistics. Inputs are synthetic with known answers, such as points placed at a fixed
 * distance from the ideal, or Gaussian noise scaled to a target MER from a seeded generator so the
 * results repeat.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/rf/constellation_view.h"
#include "frontend/rf/echo_view.h"
#include "frontend/rf/rf_statistics.h"
#include "frontend/rf/spectrum_view.h"

namespace zentrio::frontend {
namespace {

namespace sc = standard;
namespace k = constellation;

// Points of a constellation with Gaussian noise at a known MER.
std::vector<IqPoint> noisy(int standard, int constellation, double mer_db, int count,
                           std::mt19937& rng) {
    // Es is the mean squared magnitude of the ideal points. Each axis gets noise variance Es / 2 /
    // 10^(MER/10), so the total noise power is Es / 10^(MER/10) and the ratio matches the
    // requested MER; at 20 dB the noise power is Es / 100.
    const std::vector<IqPoint> ideal = ideal_points(standard, constellation);
    double es = 0;
    for (const IqPoint& p : ideal) es += double(p.i) * p.i + double(p.q) * p.q;
    es /= double(ideal.size());
    std::normal_distribution<double> noise(0, std::sqrt(es / 2 / std::pow(10, mer_db / 10)));
    std::uniform_int_distribution<size_t> pick(0, ideal.size() - 1);
    std::vector<IqPoint> out;
    for (int n = 0; n < count; ++n) {
        const IqPoint& s = ideal[pick(rng)];
        out.push_back(
            {int32_t(std::lround(s.i + noise(rng))), int32_t(std::lround(s.q + noise(rng)))});
    }
    return out;
}

TEST(ConstellationView, WhichPointsArePlotted) {
    // For DVB-T the point 340,10 is dropped, while 340,40 and 430,10 are kept; the same point is
    // kept for DVB-T2, and DVB-C does not plot the origin.
    EXPECT_FALSE(plotted_point(sc::kDvbT, {340, 10}));  // a boosted pilot
    EXPECT_TRUE(plotted_point(sc::kDvbT, {340, 40}));
    EXPECT_TRUE(plotted_point(sc::kDvbT, {430, 10}));
    EXPECT_FALSE(plotted_point(sc::kDvbT, {449, 0}));
    EXPECT_TRUE(plotted_point(sc::kDvbT2, {340, 10}));  // DVB-T only
    EXPECT_FALSE(plotted_point(sc::kDvbC, {0, 0}));
}

TEST(ConstellationView, KeepsTheLast5000Points) {
    ConstellationView v;
    v.reset(sc::kDvbT2, k::kQam256, true);
    std::vector<IqPoint> first(5001);
    // Points are numbered from i = 1, so the oldest one is easy to spot after the overflow drops
    // it.
    for (int n = 0; n < 5001; ++n) first[size_t(n)] = {n + 1, 1};
    v.add(first);
    EXPECT_EQ(v.display_size(), 5000u);
    // The first point, i = 1, was dropped to keep 5000, which leaves i = 2 in front.
    EXPECT_EQ(v.points().front().i, 2);
    // take_new reports new points once and then clears, so a caller redraws only after new data
    // arrives.
    EXPECT_TRUE(v.take_new());
    EXPECT_FALSE(v.take_new());  // nothing new: no redraw
    v.add(std::vector<IqPoint>(10, {7, 7}));
    // After ten more points, the kept and displayed counts together still total 5000.
    EXPECT_EQ(v.kept_size() + v.display_size(), 5000u);
    EXPECT_EQ(v.points().back(), (IqPoint{7, 7}));
    v.reset(sc::kDvbT2, k::kQam256, true);
    EXPECT_TRUE(v.points().empty());
}

TEST(ConstellationView, GeometryOfTheTables) {
    // DVB-T QAM64 grid lines sit 112 apart, from 108 to 444, and the level marks fall halfway
    // between them, plus one at 52.
    const ConstellationGeometry t64 = constellation_geometry(sc::kDvbT, k::kQam64);
    EXPECT_EQ(t64.grid, (std::vector<int>{108, 220, 332, 444}));
    EXPECT_EQ(t64.levels, (std::vector<int>{52, 164, 276, 388}));
    EXPECT_EQ(t64.level_count, 8);
    const ConstellationGeometry c32 = constellation_geometry(sc::kDvbC, k::kQam32);
    EXPECT_EQ(c32.grid, (std::vector<int>{128, 256, 384}));
    EXPECT_EQ(c32.level_count, 6);
    EXPECT_EQ(ideal_points(sc::kDvbC, k::kQam32).size(), 32u);
    EXPECT_EQ(ideal_points(sc::kDvbC, k::kQam128).size(), 128u);
    // PSK geometries have no grid lines, and 16APSK is flagged as ring shaped.
    const ConstellationGeometry s8 = constellation_geometry(sc::kDvbS2, k::k8Psk);
    EXPECT_TRUE(s8.grid.empty());
    EXPECT_EQ(s8.level_count, 5);
    EXPECT_TRUE(constellation_geometry(sc::kDvbS2, k::kQpsk).grid.empty());
    EXPECT_TRUE(constellation_geometry(sc::kDvbS2, k::k16Apsk).rings);
    // With the third argument false, the geometry falls back to an eight-line grid, whatever
    // standard and constellation are requested.
    const ConstellationGeometry idle = constellation_geometry(sc::kDvbC, k::kQpsk, false);
    EXPECT_EQ(idle.grid.size(), 8u);  // the terrestrial QAM256 grid
}

TEST(ConstellationView, MerOfPointsAtAKnownDistance) {
    // Every point 14 units off its ideal position on both axes.
    const ConstellationGeometry g = constellation_geometry(sc::kDvbS2, k::kQpsk);
    // Ideal QPSK points sit at ±252. Every point here is 14 off on both axes, so error power 2 *
    // 14^2 over signal power 2 * 252^2 gives 20 log10(252 / 14), about 25.1 dB.
    std::vector<IqPoint> points;
    for (int n = 0; n < 100; ++n)
        points.push_back({n % 2 ? 252 + 14 : -252 - 14, n % 3 ? 252 - 14 : -252 + 14});
    EXPECT_NEAR(estimate_mer(points, g, false), 20 * std::log10(252.0 / 14), 1e-9);
    std::vector<IqPoint> exact(100, IqPoint{252, -252});
    // Zero error would make the ratio infinite, so the estimate returns the ceiling instead.
    EXPECT_EQ(estimate_mer(exact, g, false), kMerCeilingDb);
}

TEST(ConstellationView, MerOfNoisyPointsWithinHalfADecibel) {
    struct Case {
        int standard, constellation;
        double mer_db;
    } cases[] = {
        {sc::kDvbC, k::kQam64, 30},  {sc::kDvbC, k::kQam256, 34},  {sc::kDvbC, k::kQam16, 24},
        {sc::kDvbC, k::kQam128, 32}, {sc::kDvbS2, k::kQpsk, 14},   {sc::kDvbS2, k::k8Psk, 20},
        {sc::kDvbS, k::kQpsk, 12},   {sc::kDvbS2, k::k16Apsk, 22}, {sc::kDvbS2, k::k32Apsk1, 26}};
    // A fixed seed makes the noisy runs repeat.
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        ConstellationView v;
        v.reset(c.standard, c.constellation, true);
        // Each estimate sees 100 points; the mean of many shows the bias.
        double sum = 0;
        constexpr int kRounds = 40;
        for (int r = 0; r < kRounds; ++r) {
            v.add(noisy(c.standard, c.constellation, c.mer_db, 100, rng));
            ASSERT_TRUE(v.has_mer());
            sum += v.computed_mer();
        }
        // The average of 40 estimates must land within 0.5 dB of the MER that the noise was scaled
        // for.
        EXPECT_NEAR(sum / kRounds, c.mer_db, 0.5)
            << standard_text(c.standard) << " " << constellation_text(c.constellation);
    }
}

// Terrestrial constellations get no MER estimate from the view, even with 300 points.
TEST(ConstellationView, NoMerEstimateForTerrestrial) {
    ConstellationView v;
    v.reset(sc::kDvbT2, k::kQam256, true);
    std::mt19937 rng(1);
    v.add(noisy(sc::kDvbT2, k::kQam256, 30, 300, rng));
    EXPECT_FALSE(v.has_mer());
}

TEST(EchoView, PageAndBars) {
    const EchoPageSetup t = set_up_echo_page(sc::kDvbT2);
    EXPECT_EQ(t.caption, "Echoes");
    EXPECT_TRUE(t.bars);
    EXPECT_EQ(t.left.title, "Amplitude power (%)");
    EXPECT_EQ(t.bottom.title, "Time location (\xC2\xB5s)");
    const EchoPageSetup c = set_up_echo_page(sc::kDvbC);
    // Cable and satellite show the equalizer instead of echoes, each with its own axis range.
    EXPECT_EQ(c.caption, "Equalizer");
    EXPECT_EQ(c.bottom.max, 480);
    EXPECT_EQ(set_up_echo_page(sc::kDvbS2).bottom.max, 110);

    EchoBuffer b;
    b.status = 1;
    b.count = 1;
    b.echoes.location_us = {0, -2, 9, 9, 0, 0};
    b.echoes.amplitude = {255, 140, 80, 80, 0, 0};
    const EchoDrawing d = draw_echoes(sc::kDvbT, b);
    ASSERT_EQ(d.bars.size(), 6u);  // two fixed points, four echoes
    // Amplitude 255 is 100 percent; 140 becomes 140 / 255 * 100, about 54.9, as a bar, but "54" in
    // the table, truncated.
    EXPECT_EQ(d.bars[2].y, 100);
    EXPECT_NEAR(d.bars[3].y, 54.9, 0.01);
    EXPECT_EQ(d.cells[0].amplitude, "100");
    EXPECT_EQ(d.cells[1].location, "-2");
    EXPECT_EQ(d.cells[1].amplitude, "54");
    EXPECT_TRUE(d.cells[4].amplitude.empty());  // amplitude 0: skipped

    // Equalizer taps are drawn as a line with one point per tap: tap 2 sits at x = 20, with its
    // raw coefficient 200 as y.
    EchoBuffer eq;
    eq.equalizer = true;
    eq.count = 11;
    eq.taps.coefficient[2] = 200;
    const EchoDrawing e = draw_echoes(sc::kDvbS2, eq);
    ASSERT_EQ(e.line.size(), 11u);
    EXPECT_EQ(e.line[2].x, 20);
    EXPECT_EQ(e.line[2].y, 200);
    // A negative status makes the drawing unavailable.
    EXPECT_FALSE(draw_echoes(sc::kDvbS2, EchoBuffer{-20}).available);
}

// Spreads kSpectrumBins bin centres evenly over the span, centred on zero, rounds each offset to
// whole MHz, and gives every bin the same level.
Spectrum flat_spectrum(double span_mhz, int level) {
    Spectrum s;
    for (int k = 0; k < kSpectrumBins; ++k) {
        const double x = -span_mhz / 2 + (k + 0.5) * span_mhz / kSpectrumBins;
        s.offset_mhz[size_t(k)] = int(std::lround(x));
        s.level[size_t(k)] = level;
    }
    return s;
}

TEST(SpectrumView, TerrestrialChannelAxis) {
    // An 8 MHz channel at 474 MHz gets a 9 MHz axis of 474 ± 4.5 and a level axis from 10 to 50.
    const SpectrumDrawing d =
        draw_spectrum(sc::kDvbT, 8'000'000, 474'000'000, flat_spectrum(9, 45));
    EXPECT_DOUBLE_EQ(d.bottom.min, 469.5);
    EXPECT_DOUBLE_EQ(d.bottom.max, 478.5);
    EXPECT_EQ(d.left.max, 50);
    EXPECT_EQ(d.left.min, 10);
    ASSERT_FALSE(d.points.empty());
    EXPECT_DOUBLE_EQ(d.points.front().x, 469.5);
    EXPECT_LT(d.points.back().x, 478.5);
    EXPECT_GT(d.points.back().x, 478.4);
    EXPECT_EQ(d.bottom.title, "Frequency (MHz)");
}

TEST(SpectrumView, NarrowAndSatelliteChannels) {
    // 1.7 MHz: the three middle MHz, every bin drawn.
    const SpectrumDrawing narrow =
        draw_spectrum(sc::kDvbT2, 1'700'000, 474'000'000, flat_spectrum(1, 30));
    // The lower end is 474 - 1.5 = 472.5.
    EXPECT_DOUBLE_EQ(narrow.bottom.min, 472.5);
    EXPECT_EQ(narrow.points.size(), size_t(kSpectrumBins));
    // Satellite axes show offsets from -20 to 20 MHz rather than absolute frequency, with levels
    // from 70 to 150.
    const SpectrumDrawing sat = draw_spectrum(sc::kDvbS2, 0, 997'000, flat_spectrum(40, 120));
    EXPECT_DOUBLE_EQ(sat.bottom.min, -20);
    EXPECT_DOUBLE_EQ(sat.bottom.max, 20);
    EXPECT_EQ(sat.left.max, 150);
    EXPECT_EQ(sat.left.min, 70);
    // A negative status leaves nothing to draw.
    EXPECT_FALSE(draw_spectrum(sc::kDvbS2, 0, 0, {}, -20).available);
    // With a three-point window, the middle point averages 0, 9 and 0 to give 3; the first point
    // has only two values in range, 0 and 9, giving 4.5.
    const std::vector<ChartPoint> smoothed = smooth({{0, 0}, {1, 9}, {2, 0}, {3, 0}}, 3);
    EXPECT_DOUBLE_EQ(smoothed[1].y, 3);
    EXPECT_DOUBLE_EQ(smoothed[0].y, 4.5);
}

TEST(RfStatistics, SeedsThenFollowsTheExtremes) {
    RfStatistics st;
    auto add = [&](double mer, double cber) {
        st.add({mer, 20.0, 70.0, 1e-6, std::nullopt, cber});
    };
    for (int n = 0; n < 10; ++n) add(30 + n, 0);
    // Each of the first ten additions replaces the minimum and maximum outright, so after 30 to 39
    // the minimum is the last one, 39.
    EXPECT_EQ(st[RfQuantity::Mer].min, 39);  // seeded by each of the first ten
    EXPECT_EQ(st[RfQuantity::Cber].min, 0);
    // Sums start from the eleventh addition, so the average covers only 35, 25 and 45.
    add(35, 2e-3);  // the eleventh starts the sum
    add(25, 0);
    add(45, 4e-3);
    // The update count includes the ten seeding additions.
    EXPECT_EQ(st.rf_update_count(), 13);
    EXPECT_EQ(st[RfQuantity::Mer].min, 25);
    EXPECT_EQ(st[RfQuantity::Mer].max, 45);
    EXPECT_DOUBLE_EQ(st[RfQuantity::Mer].average(), (35 + 25 + 45) / 3.0);
    EXPECT_EQ(st[RfQuantity::Cber].min, 2e-3);  // zero never becomes the minimum
    EXPECT_FALSE(st[RfQuantity::Per].available());
    // clear brings the update count back to zero.
    st.clear();
    EXPECT_EQ(st.rf_update_count(), 0);
}

}  // namespace
}  // namespace zentrio::frontend
