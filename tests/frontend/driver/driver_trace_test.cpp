// Golden I2C traces: what the driver sends over the bridge to start the
// front end and to lock on each standard. The files in golden/ were
// reviewed by hand against docs/front-end.md; a change to them is a change
// of what goes to the real chips. ZENTRIO_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "frontend/configurations/tuning.h"
#include "tests/frontend/driver/driver_rig.h"

namespace zentrio::frontend {
namespace {

namespace sc = standard;

// The file is ZENTRIO_GOLDEN_DIR/<name>.trace. When ZENTRIO_UPDATE_GOLDEN starts with '1', the
// trace is written and nothing is compared, so the test passes.
void expect_golden(const std::vector<std::string>& got, const std::string& name) {
    const std::string path = std::string(ZENTRIO_GOLDEN_DIR) + "/" + name + ".trace";
    if (const char* u = std::getenv("ZENTRIO_UPDATE_GOLDEN"); u && *u == '1') {
        std::ofstream out(path);
        for (const std::string& l : got) out << l << "\n";
        return;
    }
    std::ifstream in(path);
    // A missing golden file fails the test instead of comparing against an empty list.
    ASSERT_TRUE(in) << path;
    std::vector<std::string> want;
    for (std::string l; std::getline(in, l);) want.push_back(l);
    // The sizes are asserted first, so the line loop never reads past either vector; a mismatch is
    // reported with a 1-based line number.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << name << " line " << i + 1;
}

// No trace was taken before, so this holds every request from the open, the front-end start and
// the switch to DVB-T2.
TEST(DriverTrace, StartUpOfTheFrontEnd) {
    test::DriverRig rig;
    ASSERT_TRUE(rig.start());
    expect_golden(rig.trace(), "start-up");
}

struct LockCase {
    const char* name;
    TuningRequest request;
};

TEST(DriverTrace, LockOnEachStandard) {
    ZENTRIO_NEEDS_CAPTURES();
    // Frequencies match the plan's channels: terrestrial and cable in Hz, satellite in kHz
    // (1,200,000 for the plan's 1200000). Cable carries the plan's 6,900,000 symbol rate and the
    // constellation 100 that request_from_entry gives for DVB-C.
    const LockCase cases[] = {
        {"lock-dvb-t", {sc::kDvbT, 498'000'000, 8'000'000, 0, 0, 0, 0, 0, 0}},
        {"lock-dvb-t2", {sc::kDvbT2, 482'000'000, 8'000'000, 0, 0, 0, 0, 0, 0}},
        {"lock-dvb-c", {sc::kDvbC, 346'000'000, 0, 0, 6'900'000, 100, 0, 0, 0}},
        {"lock-dvb-s", {sc::kDvbS, 1'200'000, 8'000'000, 0, 27'500'000, 0, 0, 0, 0}},
        {"lock-dvb-s2", {sc::kDvbS2, 997'000, 8'000'000, 0, 22'000'000, 0, 0, 1, 1}},
    };
    for (const LockCase& c : cases) {
        test::DriverRig rig;
        ASSERT_TRUE(rig.start()) << c.name;
        // Discards the start-up requests, so each golden file holds only what the tune sends.
        rig.trace();
        FrontEndStatus status;
        TuneHooks hooks;
        // Sleeps advance the manual clock, so the lock waits cost no real time.
        hooks.sleep_ms = [&rig](int ms) { rig.clock.advance_ms(ms); };
        ASSERT_TRUE(tune(rig.driver, c.request, status, hooks)) << c.name;
        EXPECT_EQ(status.demod_lock, 1) << c.name;
        EXPECT_EQ(status.standard, c.request.standard) << c.name;
        expect_golden(rig.trace(), c.name);
    }
}

// The status values the driver reads back for each standard, as the
// channels of the plan describe them.
TEST(DriverStatus, ValuesFollowThePlanOnEachStandard) {
    ZENTRIO_NEEDS_CAPTURES();
    struct Case {
        const char* name;
        TuningRequest request;
        int rssi, constellation, code_rate;
        double cn;
    };
    // The expected codes are the plan's values through the code tables: QAM64 is 2, QAM256 is 4,
    // QPSK is 5 and 8PSK is 6, while code rate 2/3 is 1 and 3/4 is 2.
    const Case cases[] = {
        {"T", {sc::kDvbT, 498'000'000, 8'000'000, 0, 0, 0, 0, 0, 0}, -60, 2, 1, 22},
        {"T2", {sc::kDvbT2, 482'000'000, 8'000'000, 0, 0, 0, 0, 0, 0}, -42, 4, 1, 29.5},
        {"C", {sc::kDvbC, 346'000'000, 0, 0, 6'900'000, 100, 0, 0, 0}, -38, 4, 1, 36},
        {"S", {sc::kDvbS, 1'200'000, 8'000'000, 0, 27'500'000, 0, 0, 0, 0}, -40, 5, 2, 11},
        {"S2", {sc::kDvbS2, 997'000, 8'000'000, 0, 22'000'000, 0, 0, 1, 1}, -35, 6, 1, 12.5},
    };
    for (const Case& c : cases) {
        test::DriverRig rig;
        ASSERT_TRUE(rig.start()) << c.name;
        FrontEndStatus s;
        TuneHooks hooks;
        hooks.sleep_ms = [&rig](int ms) { rig.clock.advance_ms(ms); };
        ASSERT_TRUE(tune(rig.driver, c.request, s, hooks)) << c.name;
        EXPECT_EQ(s.fec_lock, 1) << c.name;
        EXPECT_EQ(s.rssi, c.rssi) << c.name;
        EXPECT_EQ(s.constellation, c.constellation) << c.name;
        EXPECT_EQ(s.code_rate, c.code_rate) << c.name;
        EXPECT_NEAR(s.c_n, c.cn, 0.25) << c.name;
        EXPECT_GE(s.sqi, 0) << c.name;
        EXPECT_EQ(s.tuned_frequency, c.request.frequency) << c.name;
        // Terrestrial frequencies are in Hz and divided down to kHz; satellite ones are already
        // kHz. For example, 498,000,000 / 1000 = 498,000, and 498,000 % 4096 = 2384.
        const int unit = is_satellite(c.request.standard) ? 1 : 1000;
        EXPECT_EQ(s.vco_code, c.request.frequency / unit % 4096) << c.name;
    }
}

}  // namespace
}  // namespace zentrio::frontend
