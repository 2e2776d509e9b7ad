/*
 * Drives the front-end driver through the emulated USB bridge into an emulated receiver built from
 * kPlan, and checks that every reading reflects the plan entries. The readings cover lock
 * negotiation, status, PLP and FEF details, MER, constellation noise, echoes, the equalizer, the
 * spectrum, seek and the stream output. Each test builds its own Rig, so no state carries between
 * cases. A Rig parses the plan, creates the receiver on a manual clock, opens the bridge, attaches
 * the driver and initialises it. tune then repeats lock_to_carrier until the negotiation ends.
 * Impairments are timed on that clock, so tests advance it to land inside or outside their
 * windows.
 */
#include "emulator/demod_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "emulator/emulated_receiver.h"
#include "emulator/rf_samples.h"
#include "frontend/driver/kiro_front_end.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/usb/cypress_bridge.h"
#include "tests/emulator/plan_text.h"

namespace zentrio::emulator {
namespace {

namespace sc = frontend::standard;

// The T2 entry sits at 474166 kHz, 166 kHz above the 474 MHz the tests tune to, and the status
// reports that as freq_offset 166. The timeline test reads the two impairments at 2.1 s
// (unlocked), at 2.6 s (locked again) and at 4.1 s (PER 0.1 from value 10). C and Noisy differ
// only in frequency and C/N (33 against 25 dB), so their readings can be compared. Weak is found
// but is too noisy to lock.
const std::string kPlan = R"(
[T2]
Standard = DVB-T2
Frequency = 474166
Bandwidth = 8
Constellation = QAM64
PLPs = 0:DATA_TYPE1:QAM64:2/3, 1:COMMON:QPSK:1/2, 2:DATA_TYPE2:QAM256:3/4
FEF = 1, 4000, 2
Level = -45
CN = 25
LockTime = 500
Echoes = 0:255, 2:100, -1:30, 5:60
Stream = tsduck/test-026.ts
Impairment1 = lock_loss 2 0.5
Impairment2 = transport_error 4 1 value 10

[C]
Standard = DVB-C
Frequency = 346000
SymbolRate = 6900000
Constellation = QAM256
CN = 33
Stream = tsduck/test-025.ts

[Noisy]
Standard = DVB-C
Frequency = 354000
SymbolRate = 6900000
Constellation = QAM256
CN = 25
Stream = tsduck/test-025.ts

[Weak]
Standard = DVB-T
Frequency = 522000
Constellation = QAM64
CN = 10
Stream = tsduck/test-025.ts
)";

// The front-end driver over the emulated bridge: the model is reached
// through the chips' I2C commands only.
struct Rig {
    // Fields are built in declaration order, so clock and time exist before driver_timing(time)
    // constructs front_end, which is declared after them. Moving front_end above time would hand
    // the driver an unbuilt clock.
    Rig() : time(EmulatorTime::manual(clock)), front_end(driver_timing(time)) {
        auto p = std::make_shared<ChannelPlan>();
        std::string error;
        // Stream paths in the plan resolve against the captures directory. EXPECT lets the
        // constructor carry on, so a parse failure surfaces alongside its error text.
        EXPECT_TRUE(test::parse_plan(kPlan, *p, &error, test::streams())) << error;
        plan = p;
        receiver = std::make_unique<EmulatedReceiver>(plan, time);
        // The bridge talks to the receiver's backend, so every driver command reaches the model
        // only as bus traffic.
        bridge = std::make_unique<frontend::CypressBridge>(&receiver->backend());
        bridge->Cypress_USB_Open(0);
        driver().attach_bridge(bridge.get());
        EXPECT_EQ(driver().sw_init({}), 0);
        EXPECT_EQ(driver().switch_to_standard(sc::kDvbT2, true), 1);
    }
    frontend::KiroFrontEnd& driver() { return front_end; }
    DemodModel& model() { return receiver->model(); }
    // Tunes and returns the negotiation results seen.
    std::vector<int> tune(int standard, int frequency, int bw, int sr = 0) {
        frontend::LockRequest r;
        r.standard = standard;
        r.frequency = frequency;
        r.bandwidth_hz = bw;
        r.symbol_rate_bps = sr;
        r.constellation = 100;
        driver().switch_to_standard(standard, false);
        std::vector<int> seen;
        int rc;
        while ((rc = driver().lock_to_carrier(r)) > 1) seen.push_back(rc);
        seen.push_back(rc);
        return seen;
    }
    // The one timeline shared by the emulator and the tests; advance_ms moves it forward.
    ManualClock clock;
    EmulatorTime time;
    std::shared_ptr<const ChannelPlan> plan;
    std::unique_ptr<EmulatedReceiver> receiver;
    std::unique_ptr<frontend::CypressBridge> bridge;
    frontend::KiroFrontEnd front_end;
};

TEST(DriverOverEmulatedChips, LocksAfterItsNegotiationTime) {
    ZENTRIO_NEEDS_CAPTURES();
    Rig r;
    const auto seen = r.tune(sc::kDvbT2, 474'000'000, 8'000'000);
    // Four negotiation steps (100 to 400) and then lock.
    EXPECT_EQ(seen, (std::vector<int>{100, 200, 300, 400, 1}));
    frontend::FrontEndStatus s;
    r.driver().read_status(s);
    EXPECT_EQ(s.demod_lock, 1);
    EXPECT_EQ(s.fec_lock, 1);
    EXPECT_EQ(s.standard, sc::kDvbT2);
    EXPECT_EQ(s.tuned_frequency, 474'000'000);  // where the tuner was set
    // The tuner stays at 474 MHz; the 166 kHz difference from the plan's 474166 is reported as the
    // offset.
    EXPECT_EQ(s.freq_offset, 166);
    EXPECT_NEAR(s.c_n, 25, 0.3);
    // The RSSI is the plan's Level of -45 and the C/N is its CN of 25.
    EXPECT_EQ(s.rssi, -45);
    EXPECT_GT(s.ssi, 50);
    EXPECT_GT(s.sqi, 90);  // 8 dB above what QAM64 needs
    EXPECT_EQ(s.per, 0);
    EXPECT_EQ(s.per_mant, 0);
    // Three PLPs are listed on the PLPs line, and the FEF line makes a FEF present with length
    // 4000.
    EXPECT_EQ(s.t2_num_plp, 3);
    EXPECT_EQ(s.t2_fef_present, 1);
    frontend::T2FefInfo fef;
    EXPECT_EQ(r.driver().read_t2_fef(fef), 0);
    EXPECT_EQ(fef.length, 4000);
    frontend::PlpInfo plp;
    EXPECT_EQ(r.driver().read_plp_info(2, plp), 0);
    // PLP 2 is DATA_TYPE2 QAM256, which reads back as type 2 and constellation code 3.
    EXPECT_EQ(plp.plp_type, 2);
    EXPECT_EQ(plp.constellation, 3);
    // Index 3 lies past the three PLPs, so the read fails.
    EXPECT_NE(r.driver().read_plp_info(3, plp), 0);
    double mer = 0;
    EXPECT_EQ(r.driver().read_mer(mer), 0);
    // The MER stays just under the plan's 25 dB C/N.
    EXPECT_NEAR(mer, 24.6, 0.01);
}

TEST(DriverOverEmulatedChips, EmptyFrequencyAndWeakSignalFailToLock) {
    struct Case {
        int standard, frequency, bw;
        const char* error;
    };
    // 490 MHz has no plan entry. 474 MHz at 7 MHz does not match the 8 MHz T2 entry. 522 MHz
    // matches Weak, whose CN of 10 is too low to lock.
    const Case cases[] = {
        {sc::kDvbT2, 490'000'000, 8'000'000, "no signal at the requested frequency"},
        {sc::kDvbT2, 474'000'000, 7'000'000, "no signal at the requested frequency"},
        {sc::kDvbT, 522'000'000, 8'000'000, "C/N too low to lock"},
    };
    for (const Case& c : cases) {
        // A fresh Rig per case keeps last_error from a previous case out of the check.
        Rig r;
        EXPECT_EQ(r.tune(c.standard, c.frequency, c.bw).back(), 0) << c.error;
        EXPECT_EQ(r.model().last_error(), c.error);
        frontend::FrontEndStatus s;
        r.driver().read_status(s);
        EXPECT_EQ(s.demod_lock, 0);
    }
}

TEST(DriverOverEmulatedChips, LockLossAndTransportErrorsFollowTheTimeline) {
    ZENTRIO_NEEDS_CAPTURES();
    Rig r;
    ASSERT_EQ(r.tune(sc::kDvbT2, 474'000'000, 8'000'000).back(), 1);
    frontend::FrontEndStatus s;
    // At 2.1 s the clock is inside the lock_loss window, so there is no lock and SQI reads -1.
    r.clock.advance_ms(2100);
    r.driver().read_status(s);
    EXPECT_EQ(s.demod_lock, 0);
    EXPECT_EQ(s.sqi, -1);
    // At 2.6 s the window has ended and lock returns.
    r.clock.advance_ms(500);
    r.driver().read_status(s);
    EXPECT_EQ(s.demod_lock, 1);
    r.clock.advance_ms(1500);  // inside the transport-error window
    r.driver().read_status(s);
    // The impairment's value 10 gives a PER of 0.1, reported as mantissa 10 with exponent 2 (10 ×
    // 10^-2).
    EXPECT_NEAR(s.per, 0.1, 1e-12);
    EXPECT_EQ(s.per_mant, 10);
    EXPECT_EQ(s.per_exp, 2);
    uint8_t p[188];
    int flagged = 0;
    // Brings the model's packet stream up to the current time before packets are read from it
    // directly.
    r.model().skip_to(r.clock.micros());
    for (int i = 0; i < 100; ++i) {
        r.model().next_packet(p, r.clock.micros());
        // 0x80 in byte 1 is the MPEG-TS transport_error_indicator.
        flagged += (p[1] & 0x80) != 0;
    }
    // 10 flagged out of 100 packets matches the PER of 0.1.
    EXPECT_EQ(flagged, 10);
    EXPECT_EQ(r.driver().uncorrectable_count(true), 10);
    EXPECT_EQ(r.driver().uncorrectable_count(false), 0);
}

// MER of the constellation samples against their ideal points.
double measured_mer(frontend::FrontEndDriver& d, int standard, int constellation, int count) {
    // Each sample is matched to its nearest ideal point by squared distance. The ideal point's
    // energy is added to es and the squared distance to err. For example, es/err = 316 gives
    // 10·log10(316) ≈ 25 dB.
    const auto ideal = ideal_points(standard, constellation);
    double es = 0, err = 0;
    for (int n = 0; n < count; ++n) {
        int32_t i = 0, q = 0;
        d.read_iq_sample(i, q);
        double best = 1e18;
        IqPoint nearest;
        for (const IqPoint& p : ideal) {
            const double e = std::pow(i - p.i, 2) + std::pow(q - p.q, 2);
            if (e < best) {
                best = e;
                nearest = p;
            }
        }
        // The nearest search runs before this test, but a skipped sample adds to neither sum. The
        // skip applies only when the standard is DVB-T.
        if (std::abs(i) > 320 && std::abs(q) < 60 && standard == sc::kDvbT) continue;  // pilot
        es += double(nearest.i) * nearest.i + double(nearest.q) * nearest.q;
        err += best;
    }
    // If every sample sits exactly on an ideal point, err stays 0 and the result is infinite.
    return 10 * std::log10(es / err);
}

TEST(DriverOverEmulatedChips, ConstellationNoiseMatchesCn) {
    ZENTRIO_NEEDS_CAPTURES();
    Rig r;
    ASSERT_EQ(r.tune(sc::kDvbT2, 474'000'000, 8'000'000).back(), 1);
    // T2 QAM64 at a C/N of 25 dB should measure within 1 dB of 25.
    EXPECT_NEAR(measured_mer(r.driver(), sc::kDvbT2, frontend::constellation::kQam64, 3000), 25,
                1.0);
    Rig c;
    ASSERT_EQ(c.tune(sc::kDvbC, 346'000'000, 0, 6'900'000).back(), 1);
    // At 33 dB a few points still fall nearer a neighbour of QAM256: allow more.
    EXPECT_NEAR(measured_mer(c.driver(), sc::kDvbC, frontend::constellation::kQam256, 3000), 33,
                1.5);
}

TEST(DriverOverEmulatedChips, StatusFollowsNoiseAndImpairments) {
    ZENTRIO_NEEDS_CAPTURES();
    struct Seen {
        double cn, ber, cber, mer;
    };
    // Each call builds its own Rig and tunes DVB-C at 6.9 Msymbol/s. CBER comes from a mantissa
    // and exponent as m/10/10^e; for example, m=15 and e=5 give 1.5e-5.
    auto cable = [](int frequency) {
        Rig r;
        EXPECT_EQ(r.tune(sc::kDvbC, frequency, 0, 6'900'000).back(), 1);
        frontend::FrontEndStatus s;
        r.driver().read_status(s);
        int m = 0, e = 0;
        EXPECT_EQ(r.driver().read_cber(m, e), 0);
        return Seen{s.c_n, s.ber, m / 10.0 / std::pow(10, e),
                    measured_mer(r.driver(), sc::kDvbC, frontend::constellation::kQam256, 2000)};
    };
    // 346 MHz is the 33 dB entry and 354 MHz is the 25 dB entry.
    const Seen clean = cable(346'000'000), noisy = cable(354'000'000);
    EXPECT_NEAR(clean.cn, 33, 0.5);
    EXPECT_NEAR(noisy.cn, 25, 0.5);
    EXPECT_GT(noisy.ber, clean.ber);
    EXPECT_GT(noisy.cber, clean.cber);
    EXPECT_LT(noisy.mer, clean.mer - 5);  // the wider cloud

    // Transport errors come from a failing signal: C/N to the edge of lock.
    Rig r;
    ASSERT_EQ(r.tune(sc::kDvbT2, 474'000'000, 8'000'000).back(), 1);
    frontend::FrontEndStatus before, during;
    double mer_before = 0, mer_during = 0;
    // At 1 s the clock is before both impairment windows, giving a baseline.
    r.clock.advance_ms(1000);
    r.driver().read_status(before);
    r.driver().read_mer(mer_before);
    // 1.0 s plus 3.2 s puts the clock at 4.2 s.
    r.clock.advance_ms(3200);  // inside the transport-error window
    r.driver().read_status(during);
    r.driver().read_mer(mer_during);
    // During the window the C/N is lowered to 17.5 dB.
    EXPECT_NEAR(during.c_n, 17.5, 0.3);  // QAM64 needs 17 dB
    EXPECT_LT(mer_during, mer_before - 5);
    EXPECT_GT(during.ber, before.ber * 10);
}

TEST(DriverOverEmulatedChips, EchoesEqualizerAndSpectrum) {
    ZENTRIO_NEEDS_CAPTURES();
    Rig r;
    ASSERT_EQ(r.tune(sc::kDvbT2, 474'000'000, 8'000'000).back(), 1);
    frontend::EchoProfile e;
    // A terrestrial channel returns a nonzero result from read_echoes.
    EXPECT_NE(r.driver().read_echoes(e), 0);
    // Max, First, Last, Max2, Max3, Max4
    EXPECT_EQ(e.location_us[0], 0);
    EXPECT_EQ(e.amplitude[0], 255);
    EXPECT_EQ(e.location_us[1], -1);
    EXPECT_EQ(e.location_us[2], 5);
    EXPECT_EQ(e.location_us[3], 2);
    EXPECT_EQ(e.location_us[4], 5);
    EXPECT_EQ(e.location_us[5], -1);
    frontend::EqualizerProfile eq;
    EXPECT_EQ(r.driver().read_equalizer(eq), 0);  // terrestrial: echoes instead

    frontend::Spectrum sp;
    ASSERT_EQ(r.driver().read_spectrum(true, sp), 0);
    double in = 0, out = 0;
    int nin = 0, nout = 0;
    for (int k = 0; k < frontend::kSpectrumBins; ++k) {
        // With an 8 MHz bandwidth, every bin lies within ±4 MHz.
        EXPECT_GE(sp.offset_mhz[size_t(k)], -4);
        EXPECT_LE(sp.offset_mhz[size_t(k)], 4);
        // Bins 301 to 1099 are averaged as in-band. Bins below 20 and above 1380 are averaged as
        // noise floor. Their difference should be near the 25 dB C/N.
        if (k > 300 && k < 1100) {
            in += sp.level[size_t(k)];
            ++nin;
        } else if (k < 20 || k > 1380) {
            out += sp.level[size_t(k)];
            ++nout;
        }
    }
    EXPECT_NEAR(in / nin - out / nout, 25, 6);

    Rig c;
    ASSERT_EQ(c.tune(sc::kDvbC, 346'000'000, 0, 6'900'000).back(), 1);
    // Cable reports a 48-tap equalizer and no echoes, the reverse of terrestrial.
    EXPECT_EQ(c.driver().read_equalizer(eq), 48);
    EXPECT_EQ(eq.count, 48);
    EXPECT_EQ(c.driver().read_echoes(e), 0);
}

TEST(DriverOverEmulatedChips, SeekFindsTheChannelsOfTheStandardInOrder) {
    ZENTRIO_NEEDS_CAPTURES();
    Rig r;
    // The standard is DVB-T, and auto-detection lets the seek also recognise T2.
    r.driver().switch_to_standard(sc::kDvbT, false);
    r.driver().ter_auto_detect(1);
    frontend::SeekRange range;
    range.range_start = 474'000'000;
    range.range_stop = 858'000'000;
    range.bandwidth_hz = 8'000'000;
    range.step = 8'000'000;
    ASSERT_EQ(r.driver().channel_seek_init(range), 0);
    frontend::SeekEntry e;
    std::vector<int> found;
    while (r.driver().channel_seek_next(e) == frontend::kSeekFound) found.push_back(e.frequency);
    r.driver().channel_seek_end();
    // The weak DVB-T channel is not found; the DVB-T2 one is, through auto-detection.
    EXPECT_EQ(found, (std::vector<int>{474'166'000}));
}

TEST(DriverOverEmulatedChips, StreamOutputSwitchesTheGpif) {
    ZENTRIO_NEEDS_CAPTURES();
    Rig r;
    ASSERT_EQ(r.tune(sc::kDvbT2, 474'000'000, 8'000'000).back(), 1);
    // Locking alone does not start the GPIF; only ts_mode does.
    EXPECT_FALSE(r.receiver->device().gpif_reading());
    // Mode 3 starts GPIF reading and makes the model's stream active; mode 0 stops reading again.
    EXPECT_EQ(r.driver().ts_mode(3), 3);
    EXPECT_TRUE(r.receiver->device().gpif_reading());
    EXPECT_TRUE(r.model().ts_active(r.clock.micros()));
    EXPECT_EQ(r.driver().ts_mode(0), 0);
    EXPECT_FALSE(r.receiver->device().gpif_reading());
}

}  // namespace
}  // namespace zentrio::emulator
