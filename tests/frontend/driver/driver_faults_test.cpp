// A chip that does not answer, refuses a command or never raises CTS: the
// driver gives an error code after a bounded wait and the program's
// start-up codes follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "frontend/driver/diagnostics_protocol.h"
#include "frontend/driver_interface/driver_errors.h"
#include "tests/frontend/driver/driver_rig.h"

namespace zentrio::frontend {
namespace {

namespace sc = standard;

// Substring search over every line the driver has traced so far; the fault messages are matched by
// their start only.
bool traced(const test::DriverRig& rig, const std::string& part) {
    return std::any_of(rig.rx->driver_trace.begin(), rig.rx->driver_trace.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The first two faults make init_front_end itself return its code, and those cases stop there. The
// last three start, but the switch to DVB-T2 returns 0 and leaves the given error number in the
// trace.
TEST(DriverFaults, ChipThatRefusesOrNeverAnswersGivesItsErrorCode) {
    struct Case {
        const char* name;
        void (*change)(emulator::EmulatedReceiverOptions&);
        int init_code;      // init_front_end
        const char* trace;  // start of the chips
        int64_t max_wait_ms;
    };
    const Case cases[] = {
        {"no demodulator", [](auto& o) { o.chips.demodulator = false; }, 2, nullptr, 0},
        {"no terrestrial tuner", [](auto& o) { o.chips.ter_tuner = false; }, 3, nullptr, 0},
        {"error bit", [](auto& o) { o.chips.faults.error_bit = true; }, 0,
         "Front end start failed (-11)", 100},
        {"never CTS", [](auto& o) { o.chips.faults.never_cts = true; }, 0,
         "Front end start failed (-12)", 600},
        {"no satellite tuner", [](auto& o) { o.chips.sat_tuner = false; }, 0,
         "Front end start failed (-10)", 100},
    };
    for (const Case& c : cases) {
        emulator::EmulatedReceiverOptions o;
        c.change(o);
        test::DriverRig rig(o);
        EXPECT_EQ(open_receiver(*rig.rx), 0) << c.name;
        EXPECT_EQ(init_front_end(*rig.rx), c.init_code) << c.name;
        // The nullptr trace of the first two cases is never searched, because of this early skip.
        if (c.init_code != 0) continue;
        // The manual clock moves only through the rig's sleep hook, so the difference measures the
        // driver's own waiting in ms.
        const int64_t before = rig.clock.micros() / 1000;
        EXPECT_EQ(rig.driver.switch_to_standard(sc::kDvbT2, true), 0) << c.name;
        // The wait for CTS is bounded by the chip's time-out.
        EXPECT_LE(rig.clock.micros() / 1000 - before, c.max_wait_ms) << c.name;
        EXPECT_TRUE(traced(rig, c.trace)) << c.name;
        // Nothing works on a front end that did not start.
        LockRequest r;
        r.standard = sc::kDvbT2;
        r.frequency = 482'000'000;
        r.bandwidth_hz = 8'000'000;
        EXPECT_EQ(rig.driver.lock_to_carrier(r), -1) << c.name;
        FrontEndStatus s;
        EXPECT_EQ(rig.driver.read_status(s), -1) << c.name;
        EXPECT_EQ(s.demod_lock, 0) << c.name;
    }
}

TEST(DriverFaults, RemovedReceiverFailsReadsWithoutHanging) {
    test::DriverRig rig;
    ASSERT_TRUE(rig.start());
    rig.receiver->unplug();
    FrontEndStatus s;
    EXPECT_EQ(rig.driver.read_status(s), driver_error::kNoAcknowledge);
    EXPECT_EQ(s.demod_lock, 0);
}

// 650 MHz is not a channel of the plan. lock_to_carrier keeps returning values above 1 while it
// tries and returns 0 when it gives up; calls counts only the retries, not that final 0.
TEST(DriverFaults, EmptyFrequencyGivesUpAtTheTimeOut) {
    test::DriverRig rig;
    ASSERT_TRUE(rig.start());
    LockRequest r;
    r.standard = sc::kDvbT;
    r.frequency = 650'000'000;
    r.bandwidth_hz = 8'000'000;
    ASSERT_EQ(rig.driver.switch_to_standard(sc::kDvbT, false), 1);
    int rc, calls = 0;
    while ((rc = rig.driver.lock_to_carrier(r)) > 1) ++calls;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(calls, 19);  // 100 ms each until 2 s
    // Auto-detection tries DVB-T2 as well before giving up.
    rig.driver.ter_auto_detect(1);
    calls = 0;
    while ((rc = rig.driver.lock_to_carrier(r)) > 1) ++calls;
    EXPECT_EQ(rc, 0);
    // With DVB-T2 auto-detection switched on, the same empty frequency takes 49 retries instead of
    // 19.
    EXPECT_EQ(calls, 49);
}

// The emulated supply fault turns 18 V into kLnbFault, while 12 V is refused as an argument.
TEST(DriverFaults, LnbSupplyFaultIsReported) {
    emulator::EmulatedReceiverOptions o;
    o.chips.lnb_fault = true;
    test::DriverRig rig(o);
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(rig.driver.sat_voltage(18), driver_error::kLnbFault);
    EXPECT_EQ(rig.driver.sat_voltage(12), driver_error::kBadArgument);
}

// A real part (not the emulated revision) never receives a diagnostic
// command: those reads are unavailable on hardware.
TEST(DriverOnARealPart, DiagnosticReadsAreUnavailableAndNeverSent) {
    ZENTRIO_NEEDS_CAPTURES();
    emulator::EmulatedReceiverOptions o;
    // The same identity that firmware_file_name maps to "si2183-b60.fw".
    o.chips.identity = {'B', 83, '6', '0'};
    test::DriverRig rig(o);
    ASSERT_TRUE(rig.start());
    double mer = 0;
    int m = 0, e = 0;
    T2FefInfo fef;
    PlpInfo plp;
    EchoProfile echoes;
    EqualizerProfile eq;
    Spectrum spectrum;
    int32_t i = 0, q = 0;
    EXPECT_EQ(rig.driver.read_mer(mer), driver_error::kUnavailable);
    EXPECT_EQ(rig.driver.read_cber(m, e), driver_error::kUnavailable);
    EXPECT_EQ(rig.driver.read_t2_fef(fef), driver_error::kUnavailable);
    EXPECT_EQ(rig.driver.read_plp_info(0, plp), driver_error::kUnavailable);
    EXPECT_EQ(rig.driver.iq_capture_setup(2), driver_error::kUnavailable);
    EXPECT_EQ(rig.driver.read_iq_sample(i, q), driver_error::kUnavailable);
    EXPECT_EQ(rig.driver.read_echoes(echoes), driver_error::kUnavailable);
    EXPECT_EQ(rig.driver.read_equalizer(eq), driver_error::kUnavailable);
    FrontEndStatus s;
    EXPECT_EQ(rig.driver.read_status(s), 0);
    // The spectrum is taken by stepping the terrestrial tuner instead.
    EXPECT_EQ(rig.driver.read_spectrum(true, spectrum), -1);  // nothing tuned yet
    LockRequest r;
    r.standard = sc::kDvbT;
    r.frequency = 498'000'000;
    r.bandwidth_hz = 8'000'000;
    ASSERT_EQ(rig.driver.switch_to_standard(sc::kDvbT, false), 1);
    // Loops until the lock attempt returns 1 (locked) or 0 (given up).
    while (rig.driver.lock_to_carrier(r) > 1) {
    }
    ASSERT_EQ(rig.driver.read_spectrum(true, spectrum), 0);
    // Offsets are in MHz around the tuned 498 MHz, from -4 to +4.
    EXPECT_EQ(spectrum.offset_mhz.front(), -4);
    EXPECT_EQ(spectrum.offset_mhz.back(), 4);
    EXPECT_EQ(spectrum.level[700], 40);  // -60 dBm over the -100 dBm floor
    EXPECT_EQ(spectrum.level[0], 0);     // outside the channel
    ASSERT_EQ(rig.driver.read_status(s), 0);
    EXPECT_EQ(s.demod_lock, 1);  // the tuner is back on the channel
    EXPECT_EQ(s.rssi, -60);
    // rfind with position 0 tests for a prefix, so no bridge line may begin with a write of the
    // diagnostic command to address c8.
    for (const std::string& l : rig.trace())
        EXPECT_EQ(l.rfind("W c8: " + test::hex2(diag::kCommand), 0), std::string::npos) << l;
}

// Each test gets its own temporary folder, named after the random seed and the test, so tests do
// not share firmware files; TearDown removes it.
class FirmwareFolder : public testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("zentrio-fw-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Writes the bytes unchanged in binary mode, so the test controls the exact record layout.
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::filesystem::path dir;
};

emulator::EmulatedReceiverOptions real_part() {
    emulator::EmulatedReceiverOptions o;
    o.chips.identity = {'B', 83, '6', '0'};
    return o;
}

// A missing patch does not stop the start: the log's last line names the expected path and no
// patch line reaches the chip.
TEST_F(FirmwareFolder, MissingPatchIsSaidAndTheRomRuns) {
    test::DriverRig rig(real_part());
    rig.rx->board.firmware_folder = dir.string();
    ASSERT_TRUE(rig.start());
    // The user sees it in the log, after the open's lines.
    EXPECT_EQ(rig.log.snapshot().back(), "Firmware: " + (dir / "si2183-b60.fw").string() +
                                             " not found; the demodulator runs on its ROM");
    EXPECT_EQ(rig.receiver->demod_chip().patch_lines(), 0);
}

// Two 17-byte records whose first bytes are lengths 3 and 16; both are sent, so the chip counts
// two patch lines.
TEST_F(FirmwareFolder, PatchIsDownloadedRecordByRecord) {
    std::vector<uint8_t> bytes(2 * 17, 0);
    bytes[0] = 3;
    bytes[1] = 0x05;  // any command bytes of the patch
    bytes[17] = 16;
    write("si2183-b60.fw", bytes);
    test::DriverRig rig(real_part());
    rig.rx->board.firmware_folder = dir.string();
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(rig.receiver->demod_chip().patch_lines(), 2);
    EXPECT_TRUE(std::any_of(rig.rx->driver_trace.begin(), rig.rx->driver_trace.end(),
                            [](const std::string& l) { return l.find("loaded") != l.npos; }));
}

// 18 bytes are not a whole number of 17-byte records. The start fails, the log's last line says
// why, and nothing is downloaded.
TEST_F(FirmwareFolder, MalformedPatchStopsTheStartWithAMessage) {
    write("si2183-b60.fw", std::vector<uint8_t>(18, 1));
    test::DriverRig rig(real_part());
    rig.rx->board.firmware_folder = dir.string();
    EXPECT_FALSE(rig.start());
    EXPECT_NE(rig.log.snapshot().back().find("is not a firmware patch"), std::string::npos);
    EXPECT_EQ(rig.receiver->demod_chip().patch_lines(), 0);
}

}  // namespace
}  // namespace zentrio::frontend
