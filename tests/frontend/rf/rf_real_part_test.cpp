// The RF thread and displays over the driver on a real part (not the
// emulated revision): what no public command reads shows as unavailable,
// never as a made-up value.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "frontend/rf/rf_display.h"
#include "frontend/rf/rf_thread.h"
#include "tests/frontend/driver/driver_rig.h"
#include "tests/support/streams.h"

namespace zentrio::frontend {
namespace {

namespace sc = standard;

struct RealPartRun {
    RealPartRun() {
        emulator::EmulatedReceiverOptions o;
        o.chips.identity = {'B', 83, '6', '0'};
        rig = std::make_unique<test::DriverRig>(o);
    }

    // Tunes, then lets the RF thread refresh the display a few times.
    bool run(const LockRequest& r, int subpage) {
        if (!rig->start()) return false;
        FrontEndDriver& d = rig->driver;
        if (r.standard == sc::kDvbS2) {
            d.sat_voltage(13);  // vertical
            d.sat_tone(1);      // high band
        }
        d.switch_to_standard(r.standard, false);
        int rc;
        while ((rc = d.lock_to_carrier(r)) > 1) {
        }
        if (rc != 1) return false;
        shared.rf_subpage = subpage;
        display.prepare(r.standard, true);
        RfDisplayPort port;
        port.update_rf_display = [this](bool relayout, bool stable, const RfReads& reads) {
            if (stable) display.refresh(reads, {}, relayout);
        };
        port.reset_rf_views = [this](const FrontEndStatus& s) { display.reset_views(s, true); };
        port.show_buffering = [this] { display.show_buffering(); };
        RfThreadOptions options;
        options.clock = &rig->clock;
        options.sleep_ms = [this](int ms) {
            rig->clock.advance_ms(ms);
            std::this_thread::yield();
        };
        RFThread thread([this] { return &rig->driver; }, shared, caller, port, options);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (display.statistics().rf_update_count() < 6 && std::chrono::steady_clock::now() < end)
            caller.process_pending(5);
        thread.terminate();
        while (!thread.finished()) caller.process_pending(5);
        return display.statistics().rf_update_count() >= 6;
    }

    std::string row(std::string_view label) const {
        for (const ParamRow& r : display.facts().parameters)
            if (r.label == label) return r.value;
        return "<no row>";
    }

    std::unique_ptr<test::DriverRig> rig;
    RfShared shared;
    RfDisplay display{shared};
    HeadlessMainThreadCaller caller;
};

TEST(RfOnARealPart, UnavailableReadsShowAsSuch) {
    ZENTRIO_NEEDS_CAPTURES();
    RealPartRun t2;
    LockRequest r;
    r.standard = sc::kDvbT2;
    r.frequency = 482'000'000;
    r.bandwidth_hz = 8'000'000;
    r.plp = -1;
    ASSERT_TRUE(t2.run(r, kFftPage));
    const RfFacts& f = t2.display.facts();
    EXPECT_EQ(t2.row("Standard"), "DVB-T2");
    EXPECT_EQ(t2.row("Constellation"), "QAM256");  // from the public status
    EXPECT_EQ(t2.row("Demod Lock"), "Locked");
    for (const char* label :
         {"FFT Mode", "Guard Interval", "Rotated", "Number PLP", "VCO Code", "CBER", "PER"})
        EXPECT_EQ(t2.row(label), "-----") << label;
    EXPECT_NE(t2.row("BER"), "-----");
    // Meters: C/N, SSI, SQI, RSSI and IF come from public reads; MER, FO
    // and TO rest.
    EXPECT_TRUE(f.indicators[size_t(Indicator::CN)]);
    EXPECT_TRUE(f.indicators[size_t(Indicator::Rssi)]);
    EXPECT_FALSE(f.indicators[size_t(Indicator::Mer)]);
    EXPECT_FALSE(f.indicators[size_t(Indicator::Fo)]);
    EXPECT_FALSE(f.indicators[size_t(Indicator::To)]);
    EXPECT_EQ(f.t2_status[0], "-----");
    EXPECT_TRUE(f.plp_rows.empty());
    EXPECT_FALSE(t2.display.statistics()[RfQuantity::Mer].available());
    EXPECT_FALSE(t2.display.statistics()[RfQuantity::Cber].available());
    EXPECT_TRUE(t2.display.statistics()[RfQuantity::CN].available());
    // No constellation, no echoes; the spectrum by stepping the tuner.
    EXPECT_FALSE(f.iq_available);
    EXPECT_TRUE(t2.display.constellation().points().empty());
    EXPECT_FALSE(f.echoes.available);
    EXPECT_TRUE(f.spectrum.available);
    EXPECT_FALSE(f.spectrum.points.empty());

    RealPartRun s2;
    LockRequest sr;
    sr.standard = sc::kDvbS2;
    sr.frequency = 997'000;
    sr.symbol_rate_bps = 22'000'000;
    ASSERT_TRUE(s2.run(sr, kFftPage));
    EXPECT_FALSE(s2.display.facts().spectrum.available);  // the satellite tuner has no level
    EXPECT_FALSE(s2.display.facts().echoes.available);    // no equalizer taps either
    EXPECT_FALSE(s2.display.computed_mer());
}

}  // namespace
}  // namespace zentrio::frontend
