// The "RF" tab's widgets fed as the RF thread's refresh feeds them.
#include "frontend/rf/rf_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPaintEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>

#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/rf/point_cloud_item.h"
#include "frontend/rf/rf_thread.h"

namespace zentrio::frontend {
namespace {

namespace sc = standard;

// One QApplication for the whole process, created on the first call and never deleted. argc and
// argv are static because Qt keeps referring to them for the application's lifetime.
void ensure_app() {
    static int argc = 1;
    static char name[] = "rf_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// The field's colour near its right edge, clear of its text.
QColor background(QWidget* w) {
    // grab() renders the widget, and the pixel six from the right edge at half height is sampled.
    return w->grab().toImage().pixelColor(w->width() - 6, w->height() / 2);
}

// A locked DVB-C status like the plan's cable channel. The CBER mantissa 31 and exponent 2 are
// shown as "3.1e-2".
RfReads cable_reads() {
    RfReads r;
    FrontEndStatus& s = r.status;
    s.standard = sc::kDvbC;
    s.demod_lock = s.fec_lock = 1;
    s.extended = true;
    s.constellation = constellation::kQam256;
    s.symbol_rate = 6'900'000;
    s.c_n = 36;
    s.ssi = 95;
    s.sqi = 100;
    s.rssi = -38;
    s.if_agc = 90;
    s.ber_mant = 0;
    s.uncorrs = 0;
    r.cber_status = 0;
    r.cber_mantissa = 31;
    r.cber_exponent = 2;  // 3.1e-2
    return r;
}

// The page is shown at a fixed size, so isVisible() and grab() reflect a real layout.
struct RfPageTest : ::testing::Test {
    void SetUp() override {
        ensure_app();
        page = std::make_unique<RfPage>();
        page->resize(1500, 560);
        page->show();
    }
    std::unique_ptr<RfPage> page;
};

// Before any data, meters sit at their minimum, labels read "---", and Demod Lock is "Unlock" on
// the light red background.
TEST_F(RfPageTest, RestsUntilTheFirstRefresh) {
    for (size_t k = 0; k < kIndicators; ++k) {
        EXPECT_EQ(page->meter_labels[k]->text(), "---");
        EXPECT_EQ(page->meters[k]->value(), page->meters[k]->minimum());
    }
    EXPECT_EQ(page->parameter_field("Demod Lock")->text(), "Unlock");
    EXPECT_EQ(background(page->parameter_field("Demod Lock")), QColor(0xFF, 0xB0, 0xB0));
    EXPECT_EQ(page->parameter_field("CBER")->text(), "-----");
    // Before any configuration the DVB-T2 boxes are shown.
    EXPECT_TRUE(page->T2StatusBox->isVisible());
    EXPECT_TRUE(page->PLPInfoBox->isVisible());
    EXPECT_EQ(page->views()->tabText(0), "Constellation");
    EXPECT_EQ(page->views()->tabText(2), "FFT");
}

// prepare() for cable hides the DVB-T2 boxes and makes tab 1 the equalizer. After the refresh, the
// lock field turns green, and a CBER of 3.1e-2 is still shown in red. The RSSI of -38 dBm appears
// as 70 on both the label and the meter.
TEST_F(RfPageTest, ACableRefresh) {
    page->prepare(sc::kDvbC, true);
    EXPECT_FALSE(page->T2StatusBox->isVisible());
    EXPECT_FALSE(page->PLPInfoBox->isVisible());
    EXPECT_EQ(page->views()->tabText(1), "Equalizer");
    EXPECT_EQ(page->parameter_field("BER")->text(), "< 1.0e-8");  // as arranged
    page->reset_rf_views(cable_reads().status, true);
    page->update_rf_display(cable_reads(), {}, true);
    EXPECT_EQ(page->parameter_field("Symbol rate")->text(), "6900000");
    EXPECT_EQ(page->parameter_field("FFT Mode"), nullptr);
    EXPECT_EQ(page->parameter_field("Demod Lock")->text(), "Locked");
    EXPECT_EQ(background(page->parameter_field("Demod Lock")), QColor(0x2D, 0xC4, 0x5E));
    EXPECT_EQ(page->parameter_field("CBER")->text(), "3.1e-2");
    EXPECT_EQ(background(page->parameter_field("CBER")), QColor(0xFF, 0xB0, 0xB0));
    EXPECT_EQ(page->meter_labels[size_t(Indicator::Rssi)]->text(), "70 dB\xC2\xB5V");
    EXPECT_EQ(page->meters[size_t(Indicator::Rssi)]->value(), 70);
    // DVB-C has no MER of its own: "---" until the constellation gives one.
    EXPECT_EQ(page->meter_labels[size_t(Indicator::Mer)]->text(), "---");
    EXPECT_TRUE(page->indicators_captured);
    EXPECT_FALSE(page->indicators_picture().isNull());

    // set_idle returns the fields to their resting texts and clears the refresh count.
    page->set_idle();
    EXPECT_EQ(page->meter_labels[size_t(Indicator::CN)]->text(), "---");
    EXPECT_EQ(page->parameter_field("FEC Lock")->text(), "Unlock");
    EXPECT_EQ(page->parameter_field("CBER")->text(), "-----");
    EXPECT_EQ(page->display().statistics().rf_update_count(), 0);
}

// IQ, echoes and spectrum all carry status -20. Each of the three views must then show its own
// named label saying the data is not available.
TEST_F(RfPageTest, UnavailableViewsSaySo) {
    page->prepare(sc::kDvbS2, true);
    page->shared().set_iq_status(-20);
    EchoBuffer none;
    none.status = -20;
    none.equalizer = true;
    page->shared().put_echoes(none);
    SpectrumRead no_spectrum;
    no_spectrum.status = -20;
    page->shared().put_spectrum(no_spectrum);
    RfReads r = cable_reads();
    r.status.standard = sc::kDvbS2;
    page->update_rf_display(r, {}, true);
    RfViewsWidget& v = *page->views();
    for (int view : {0, 1, 2}) {
        v.setCurrentIndex(view);
        v.redraw_current();
        const char* names[] = {"IQUnavailable", "EchoesUnavailable", "FFTUnavailable"};
        auto* label = v.findChild<QLabel*>(names[view]);
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->isVisible()) << view;
        EXPECT_TRUE(label->text().contains("not available")) << view;
    }
}

TEST_F(RfPageTest, BufferingBannerUntilTheSpectrumComes) {
    page->prepare(sc::kDvbT, true);
    RfViewsWidget& v = *page->views();
    v.setCurrentIndex(kFftPage);
    // Choosing a view is published to the shared state, which the reading side consults through
    // rf_subpage.
    EXPECT_EQ(page->shared().rf_subpage.load(), kFftPage);
    page->show_buffering();
    EXPECT_TRUE(v.BufferingBanner->isVisible());
    EXPECT_EQ(v.BufferingBanner->text(), "Buffering...");
    SpectrumRead s;
    for (int k = 0; k < kSpectrumBins; ++k) {
        // Spreads the bins evenly over 9 MHz around the centre, rounded to whole MHz offsets, all
        // at level 40.
        s.spectrum.offset_mhz[size_t(k)] = int(std::lround(-4.5 + (k + 0.5) * 9.0 / kSpectrumBins));
        s.spectrum.level[size_t(k)] = 40;
    }
    page->shared().put_spectrum(s);
    RfReads r = cable_reads();
    r.status.standard = sc::kDvbT;
    r.status.bandwidth_hz = 8'000'000;
    r.status.tuned_frequency = 474'000'000;
    page->update_rf_display(r, {}, true);
    v.redraw_current();
    EXPECT_FALSE(v.BufferingBanner->isVisible());
    // Once a spectrum arrives the banner goes away, and more than 300 points are plotted.
    EXPECT_GT(v.spectrum_points(), 300);
}

TEST_F(RfPageTest, PlpSpinEditFollowsThePlpCount) {
    RfT2Page t2;
    t2.show();
    RfFacts f;
    f.plp_count = 1;
    f.plps.resize(1);
    f.plps[0].status = 0;
    t2.show_plps(f);
    // With a single PLP there is nothing to choose, so the spin box is disabled.
    EXPECT_FALSE(t2.PLP_idx->isEnabled());
    f.plp_count = 3;
    f.plps.resize(3);
    f.plps[2].status = 0;
    f.plps[2].info.plp_id = 2;
    f.plps[2].info.plp_mode = 2;
    t2.show_plps(f);
    EXPECT_TRUE(t2.PLP_idx->isEnabled());
    // Three PLPs give indices 0 to 2.
    EXPECT_EQ(t2.PLP_idx->maximum(), 2);
    t2.PLP_idx->setValue(2);  // no driver: nothing is read
    t2.show_plps(f);
    // With index 2 chosen, the fields show that PLP: id 2, and mode 2 as "high_efficiency".
    EXPECT_EQ(t2.fields[0]->text(), "2");
    EXPECT_EQ(t2.fields[12]->text(), "high_efficiency");
}

TEST(LedBarMeter, CellsColoursAndPeak) {
    ensure_app();
    LedBarMeter m;
    m.set_range(0, 100);
    // A step's colour covers values from its threshold up to the next one: 10 is red, 40 yellow
    // and 60 green.
    m.set_colour_steps({{-2, Qt::red}, {30, Qt::yellow}, {55, Qt::green}});
    EXPECT_EQ(m.cell_colour(10), QColor(Qt::red));
    EXPECT_EQ(m.cell_colour(40), QColor(Qt::yellow));
    EXPECT_EQ(m.cell_colour(60), QColor(Qt::green));
    m.set_value(80);
    // On a 0 to 100 range each unit is one cell, so 80 lights 80 cells.
    EXPECT_EQ(m.lit_cells(), 80);
    m.set_value(20);
    EXPECT_EQ(m.peak(), 80);  // held
    m.set_value(150);
    EXPECT_EQ(m.value(), 100);  // clamped to the range
    // set_minimum also drops the held peak.
    m.set_minimum();
    EXPECT_EQ(m.peak(), 0);
    // 310 logical pixels at 96 DPI, scaled by the screen's DPI.
    EXPECT_EQ(m.sizeHint().height(), 310 * m.logicalDpiY() / 96);
}

// Fed ten times a second, a meter repaints only when a cell changes.
TEST(LedBarMeter, RepaintsOnlyWhenACellChanges) {
    ensure_app();
    // Counts each paintEvent so repaints can be compared.
    struct Counting : LedBarMeter {
        int paints = 0;
        void paintEvent(QPaintEvent* e) override {
            ++paints;
            LedBarMeter::paintEvent(e);
        }
    } m;
    m.set_range(0, 100);
    m.set_value(50);
    m.show();
    // Waits for the first exposure so its paints fall before the baseline count.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    QCoreApplication::processEvents();
    const int before = m.paints;
    m.set_value(50.2);  // the same cell lit
    QCoreApplication::processEvents();
    EXPECT_EQ(m.paints, before);
    m.set_value(60);
    QCoreApplication::processEvents();
    EXPECT_GT(m.paints, before);
    EXPECT_EQ(m.lit_cells(), 60);
}

// The cloud lands where its axes put it, and a repaint with nothing new
// reuses the image instead of setting every point again.
TEST(PointCloudItem, PlacesPointsAndRendersOnlyWhenTheyChange) {
    ensure_app();
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // Positions are mapped through a series' domain.
    auto* anchor = new QLineSeries;
    chart->addSeries(anchor);
    anchor->attachAxis(x);
    anchor->attachAxis(y);
    x->setRange(-100, 100);
    y->setRange(-100, 100);
    const QColor yellow(255, 230, 40);
    auto* cloud = new PointCloudItem(chart, x, y, yellow, 3);
    QChartView view(chart);
    view.resize(400, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Maps a chart value to view coordinates through the chart's scene position.
    auto pixel = [&](QPointF value) { return view.mapFromScene(chart->mapToPosition(value)); };
    auto at = [&](QPoint p) { return view.grab().toImage().pixelColor(p); };
    cloud->set_points({{50, 50}, {-80, -20}, {500, 0}});  // the last off the chart
    const QPoint a = pixel({50, 50});
    EXPECT_EQ(at(a), yellow);
    EXPECT_EQ(at(pixel({-80, -20})), yellow);
    EXPECT_NE(at(pixel({0, 0})), yellow);
    // A repaint with the same points and axes must reuse the rendered image.
    const int renders = cloud->renders();
    view.viewport()->repaint();
    EXPECT_EQ(cloud->renders(), renders);
    y->setRange(0, 200);  // the points move down with the axis
    EXPECT_EQ(at(pixel({50, 50})), yellow);
    EXPECT_NE(at(a), yellow) << "still drawn at the old place";
    EXPECT_GT(cloud->renders(), renders);
    cloud->clear();
    EXPECT_NE(at(pixel({-80, -20})), yellow);

    // Dotted grid lines at both signs on both axes, drawn with no point.
    const QColor blue(0, 150, 255);
    // A grid at 40 draws lines at +40 and -40 on both axes.
    cloud->set_grid({40}, blue);
    // Counts how many of eight pixels, stepping from a start point, are grid blue. Lines are
    // dotted, so at least two are expected, not eight.
    auto on_line = [&](QPoint from, QPoint step) {
        const QImage shot = view.grab().toImage();
        int dots = 0;
        for (int k = 0; k < 8; ++k) dots += shot.pixelColor(from + k * step) == blue;
        return dots;
    };
    EXPECT_GE(on_line(pixel({40, 150}), {0, 1}), 2);
    EXPECT_GE(on_line(pixel({-40, 150}), {0, 1}), 2);
    EXPECT_GE(on_line(pixel({-60, 40}), {1, 0}), 2);
    // The horizontal run at y = 170 crosses no grid line.
    EXPECT_EQ(on_line(pixel({60, 170}), {1, 0}), 0);  // no line there
    cloud->set_points({{40, 150}});
    EXPECT_EQ(at(pixel({40, 150})), yellow);  // points over the grid

    // New points reach the screen: the view repaints the plot area itself.
    struct PaintWatch final : QObject {
        // Collects the painted regions of the viewport and returns false, so painting still
        // happens.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
        QRegion painted;
    } watch;
    view.viewport()->installEventFilter(&watch);
    QCoreApplication::processEvents();
    // Pending paints are flushed first, so only those caused by the new points are collected.
    watch.painted = {};
    cloud->set_points({{-40, 20}, {90, 190}});
    // Waits up to about a second, in 10 ms steps, for the first paint.
    for (int k = 0; k < 100 && watch.painted.isEmpty(); ++k) QTest::qWait(10);
    EXPECT_TRUE(watch.painted.contains(pixel({-40, 20})));
    EXPECT_TRUE(watch.painted.contains(pixel({90, 190})));
    view.viewport()->removeEventFilter(&watch);
}

}  // namespace
}  // namespace zentrio::frontend
