/*
 * Checks the result codes of front-end start: a table of missing chips maps to a code and a last
 * driver trace line. It also covers a board address the driver rejects, the I2C state after init,
 * the start-up sequence and its waits, and the board serial read from the EEPROM. Each case builds
 * its own rig, so chip state never carries over from one case to the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frontend/driver_interface/front_end_codes.h"
#include "tests/frontend/usb/emulated_rig.h"

namespace zentrio::frontend {
namespace {

// One row of the chip table: the expected init code and the last driver trace line.
struct InitCase {
    const char* name;
    emulator::EmulatedReceiverOptions options;
    int code;
    const char* trace;  // last driver trace line, "" when none
};

// Takes a plain function pointer, so each case's lambda must capture nothing; it edits a default
// options object that is then returned.
emulator::EmulatedReceiverOptions with(void (*change)(emulator::EmulatedReceiverOptions&)) {
    emulator::EmulatedReceiverOptions o;
    change(o);
    return o;
}

TEST(InitFrontEnd, CodesForEachMissingChip) {
    const InitCase cases[] = {
        {"everything answers", {}, 0, ""},
        {"EEPROM at 0xA0", with([](auto& o) { o.kiro.eeprom_address = 0xA0; }), 0, ""},
        {"no EEPROM", with([](auto& o) { o.kiro.eeprom = false; }), 1,
         "Cypress Communication error !"},
        {"no demodulator", with([](auto& o) { o.chips.demodulator = false; }), 2,
         "Demod Communication error !"},
        {"no terrestrial tuner", with([](auto& o) { o.chips.ter_tuner = false; }), 3,
         "TER Tuner Communication error !"},
        {"no temperature sensor is only traced",
         with([](auto& o) { o.kiro.temperature_sensor = false; }), 0,
         "TCN75A Communication error !"},
    };
    // In the table, code 0 comes with either no trace or the temperature-sensor trace, so a
    // missing sensor does not fail the start; codes 1 to 3 name the first chip that did not
    // answer.
    for (const InitCase& c : cases) {
        test::EmulatedRig rig(c.options);
        EXPECT_EQ(init_front_end(rig.rx), c.code) << c.name;
        const std::string last = rig.rx.driver_trace.empty() ? "" : rig.rx.driver_trace.back();
        EXPECT_EQ(last, c.trace) << c.name;
        // A front end object is kept for every code except -2, so a missing chip still leaves
        // `front_end` set.
        EXPECT_EQ(rig.rx.front_end != nullptr, c.code != -2) << c.name;
    }
}

TEST(InitFrontEnd, ABoardConfigurationTheDriverRefusesGivesMinusTwo) {
    test::EmulatedRig rig;
    rig.rx.board.demod_address = 0xC9;  // not an 8-bit write address
    EXPECT_EQ(init_front_end(rig.rx), -2);
    EXPECT_EQ(rig.rx.front_end, nullptr);
}

// After init the bridge runs at the fast I2C clock, and the demodulator's pass-through gate is
// left closed.
TEST(InitFrontEnd, SetsTheFastI2cClockAndClosesThePassThrough) {
    test::EmulatedRig rig;
    ASSERT_EQ(init_front_end(rig.rx), 0);
    EXPECT_TRUE(rig.receiver.device().i2c_fast());
    EXPECT_FALSE(rig.receiver.demod_chip().gate_open());
    // A second start closes and reopens the bridge connection.
    EXPECT_EQ(init_front_end(rig.rx), 0);
}

// The first start-up opens USB, starts the front end and selects DVB-T2, ending with a 1000 ms
// wait.
TEST(StartUp, OpensStartsAndSwitchesToDvbT2) {
    test::EmulatedRig rig;
    start_up_receiver(rig.rx);
    EXPECT_EQ(rig.rx.usb_status, 0);
    EXPECT_EQ(rig.rx.frontend_status, 0);
    EXPECT_EQ(rig.rx.front_end->current_standard(), standard::kDvbT2);
    EXPECT_EQ(rig.rx.status.standard, standard::kDvbT2);
    EXPECT_EQ(rig.waits.back(), 1000);
    // A second start-up leaves the front end as it is.
    rig.waits.clear();
    // On a repeat, the front end is already running, so the only wait is a single 100 ms one.
    start_up_receiver(rig.rx);
    EXPECT_THAT(rig.waits, testing::ElementsAre(100));
}

TEST(BoardInfo, SerialNumberFromTheEeprom) {
    struct Case {
        const char* serial;
        bool product;
    };
    // Of these serials, only the one starting "ZNT" followed by digits counts as a product serial;
    // the other two are still read back unchanged.
    const Case cases[] = {{"ZNT000142", true}, {"ZN0000142", false}, {"ABC123456", false}};
    for (const Case& c : cases) {
        emulator::EmulatedReceiverOptions o;
        o.kiro.serial = c.serial;
        test::EmulatedRig rig(o);
        ASSERT_EQ(init_front_end(rig.rx), 0);
        const auto info = read_board_info(rig.rx);
        ASSERT_TRUE(info);
        EXPECT_EQ(board_serial(*info), c.serial);
        EXPECT_EQ(is_product_serial(board_serial(*info)), c.product);
    }
}

TEST(BoardInfo, NothingWhenTheEepromDoesNotAnswer) {
    emulator::EmulatedReceiverOptions o;
    o.kiro.eeprom_address = 0xA0;  // the block is read at 0xA2 only
    test::EmulatedRig rig(o);
    ASSERT_EQ(init_front_end(rig.rx), 0);
    EXPECT_FALSE(read_board_info(rig.rx));
}

}  // namespace
}  // namespace zentrio::frontend
