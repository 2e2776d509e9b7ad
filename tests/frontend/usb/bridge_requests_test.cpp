/*
 * Checks the vendor control requests that CypressBridge sends by reading the emulated Kiro
 * device's request log. Each table case opens a bridge on a fresh EmulatedRig and clears the log,
 * so Open's own traffic is excluded. It then runs one entry point and compares type, request,
 * value, index and data record by record, in order. Further tests cover the text and value a
 * command answers, non-zero results on failure and after unplugging, and the read-then-write pair
 * set_rf_path sends for each standard.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "frontend/driver_interface/front_end_codes.h"
#include "tests/frontend/usb/emulated_rig.h"

namespace zentrio::frontend {
namespace {

using emulator::ControlRecord;

// One control request in a comparable form, copied from the fields of emulator::ControlRecord.
struct Req {
    uint8_t type;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    std::vector<uint8_t> data;
};

// Copies the device's request log in recorded order.
std::vector<Req> sent(const emulator::KiroDevice& dev) {
    std::vector<Req> out;
    for (const ControlRecord& r : dev.requests())
        out.push_back({r.request_type, r.request, r.value, r.index, r.data});
    return out;
}

void expect_requests(const std::vector<Req>& got, const std::vector<Req>& want,
                     const char* what) {
    // The size is asserted first so the loop never indexes past either vector; a fatal failure
    // leaves only this helper. Each mismatch is labelled with the case name and record number.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << what << " #" << i;
        EXPECT_EQ(got[i].request, want[i].request) << what << " #" << i;
        EXPECT_EQ(got[i].value, want[i].value) << what << " #" << i;
        EXPECT_EQ(got[i].index, want[i].index) << what << " #" << i;
        EXPECT_EQ(got[i].data, want[i].data) << what << " #" << i;
    }
}


// What the board EEPROM holds from `from` on.
std::vector<uint8_t> eeprom(size_t from, size_t n) {
    // Returns n bytes from offset from of a default-built BoardEeprom, so the read cases expect
    // the rig's device to serve those same contents.
    const emulator::BoardEeprom e;
    return {e.contents().begin() + long(from), e.contents().begin() + long(from + n)};
}

struct BridgeCase {
    const char* name;
    std::function<int(CypressBridge&)> call;
    std::vector<Req> want;
};

TEST(BridgeRequests, EachEntryPointSendsItsVendorRequests) {
    // 0x40 and 0xC0 are the USB bmRequestType values for vendor requests to the device,
    // host-to-device and device-to-host respectively.
    constexpr uint8_t O = 0x40, I = 0xC0;
    std::vector<uint8_t> seventy(70);
    // In the write case the stage holds address 0x51, then count 5 for the 2 index bytes plus the
    // 3 data bytes, then the index and data. The 70-byte normal read from index 0x0009 comes back
    // as a 64-byte stage and then 6 bytes, hence EEPROM offsets 9 and 73 = 9 + 64.
    const uint8_t index2[2] = {0x00, 0x09};
    const uint8_t data3[3] = {1, 2, 3};
    // r and m are out-parameters shared by all cases and not checked here.
    double r = 0;
    std::string m;
    const BridgeCase cases[] = {
        {"I2C write: address, count, index and data in one stage",
         [&](CypressBridge& b) { return b.Cypress_USB_WriteI2C(0x51, 2, index2, 3, data3); },
         {{O, 0xDB, 0, 0, {0x51, 5, 0x00, 0x09, 1, 2, 3}}}},
        {"normal read: 0xDC then 64-byte 0xDD stages",
         [&](CypressBridge& b) {
             b.Cypress_Configure("-i2cread", "normal", 0, r, m);
             return b.Cypress_USB_ReadI2C(0x51, 2, index2, 70, seventy.data());
         },
         {{O, 0xDC, 0, 0, {0x51, 0, 70, 2, 0x00, 0x09}},
          {I, 0xDD, 0, 0, eeprom(9, 64)},
          {I, 0xDD, 0, 0, eeprom(73, 6)}}},
        {"no_stop read: 0xD8 then 0xCB",
         [&](CypressBridge& b) {
             b.Cypress_Configure("-i2cread", "no_stop", 0, r, m);
             return b.Cypress_USB_ReadI2C(0x49, 0, nullptr, 2, seventy.data());
         },
         {{O, 0xD8, 0, 0, {0x49, 0, 2, 0}}, {I, 0xCB, 0, 0, {0x1A, 0x80}}}},
        {"-i2c 400khz",
         [&](CypressBridge& b) { return b.Cypress_Configure("-i2c", "400khz", 0, r, m); },
         {{O, 0xCF, 7, 1, {}}}},
        {"-i2c 100khz",
         [&](CypressBridge& b) { return b.Cypress_Configure("-i2c", "100khz", 0, r, m); },
         {{O, 0xCF, 7, 0, {}}}},
        {"fw_version",
         [&](CypressBridge& b) { return b.Cypress_USB_Command("fw_version", "", 0, r, m); },
         {{I, 0xC5, 0, 0, {0x01, 0x04}}}},
        {"dll_version sends nothing",
         [&](CypressBridge& b) { return b.Cypress_USB_Command("dll_version", "", 0, r, m); },
         {}},
        {"write_io_port b",
         [&](CypressBridge& b) { return b.Cypress_USB_Command("write_io_port", "b", 0x55, r, m); },
         {{O, 0xD0, 0x55, 0x0B, {}}}},
        {"output_enable_io_port a",
         [&](CypressBridge& b) {
             return b.Cypress_USB_Command("output_enable_io_port", "a", 0x0F, r, m);
         },
         {{O, 0xD1, 0x0F, 0x0A, {}}}},
        {"read_io_port d",
         [&](CypressBridge& b) { return b.Cypress_USB_Command("read_io_port", "d", 0, r, m); },
         {{I, 0xD2, 0, 0x0D, {0}}}},
        {"read_output_enable_io_port d",
         [&](CypressBridge& b) {
             return b.Cypress_USB_Command("read_output_enable_io_port", "d", 0, r, m);
         },
         {{I, 0xD4, 0, 0x0D, {0}}}},
        {"-gpif on: stop then start",
         [&](CypressBridge& b) { return b.Cypress_Configure("-gpif", "on", 0, r, m); },
         {{O, 0xCC, 0, 0, {}}, {O, 0xCC, 1, 0, {}}}},
        {"-gpif off",
         [&](CypressBridge& b) { return b.Cypress_Configure("-gpif", "off", 0, r, m); },
         {{O, 0xCC, 0, 0, {}}}},
        {"-gpif_clk on",
         [&](CypressBridge& b) { return b.Cypress_Configure("-gpif_clk", "on", 0, r, m); },
         {{O, 0xCC, 2, 0, {}}}},
        {"-gpif_clk tristate",
         [&](CypressBridge& b) { return b.Cypress_Configure("-gpif_clk", "tristate", 0, r, m); },
         {{O, 0xCC, 3, 0, {}}}},
        {"gpif CTL_Tristate",
         [&](CypressBridge& b) { return b.Cypress_USB_Command("gpif", "CTL_Tristate", 0, r, m); },
         {{O, 0xCC, 4, 0, {}}}},
        {"gpif CTL_Enable",
         [&](CypressBridge& b) { return b.Cypress_USB_Command("gpif", "CTL_Enable", 0, r, m); },
         {{O, 0xCC, 5, 0, {}}}},
    };
    // A fresh rig per case keeps device state and logs apart between cases.
    for (const BridgeCase& c : cases) {
        test::EmulatedRig rig;
        CypressBridge bridge(&rig.receiver.backend());
        ASSERT_EQ(bridge.Cypress_USB_Open(0), 0);
        rig.receiver.device().clear_requests();
        EXPECT_EQ(c.call(bridge), 0) << c.name;
        expect_requests(sent(rig.receiver.device()), c.want, c.name);
    }
}

TEST(BridgeRequests, CommandMessageAndAnswers) {
    test::EmulatedRig rig;
    CypressBridge bridge(&rig.receiver.backend());
    ASSERT_EQ(bridge.Cypress_USB_Open(0), 0);
    double r = 0;
    std::string m;
    // The two bytes of the fw_version answer, 0x01 and 0x04 in the case table, come back in r as
    // 0x0104.
    EXPECT_EQ(bridge.Cypress_USB_Command("fw_version", "", 0, r, m), 0);
    EXPECT_EQ(m, "returning from the 'fw_version' command");
    EXPECT_EQ(r, 0x0104);
    // An unknown command name or port letter fails with non-zero.
    EXPECT_NE(bridge.Cypress_USB_Command("no_such_command", "", 0, r, m), 0);
    EXPECT_NE(bridge.Cypress_USB_Command("read_io_port", "z", 0, r, m), 0);
}

TEST(BridgeRequests, FailuresReturnNonZero) {
    test::EmulatedRig rig;
    CypressBridge bridge(&rig.receiver.backend());
    ASSERT_EQ(bridge.Cypress_USB_Open(0), 0);
    uint8_t buf[64] = {};
    // Nobody at 0x30: the firmware stalls the read.
    EXPECT_NE(bridge.Cypress_USB_ReadI2C(0x30, 0, nullptr, 1, buf), 0);
    // A write whose stage would exceed 64 bytes is refused before anything is sent.
    rig.receiver.device().clear_requests();
    // A write stage holds address, count and data: 63 data bytes make 65, over the limit, while 62
    // make exactly 64 and succeed.
    EXPECT_NE(bridge.Cypress_USB_WriteI2C(0x50, 0, nullptr, 63, buf), 0);
    EXPECT_TRUE(rig.receiver.device().requests().empty());
    EXPECT_EQ(bridge.Cypress_USB_WriteI2C(0x51, 0, nullptr, 62, buf), 0);
    // The terrestrial tuner answers only through the open pass-through.
    EXPECT_NE(bridge.Cypress_USB_ReadI2C(0x60, 0, nullptr, 1, buf), 0);
    // Once unplugged, the bridge's next transfer fails.
    rig.receiver.unplug();
    EXPECT_NE(bridge.Cypress_USB_WriteI2C(0x50, 0, nullptr, 1, buf), 0);
}

TEST(RfPath, Bit5FollowsTheSatelliteStandards) {
    test::EmulatedRig rig;
    ASSERT_EQ(rig.rx.bridge.Cypress_USB_Open(0), 0);
    double r = 0;
    std::string m;
    // Port d starts with output-enable 0x03. For each standard set_rf_path reads it with 0xD4 and
    // writes it with 0xD1 at index 0x0D. Satellite standards set bit 5 (0x20), giving 0x23, and
    // the others clear it back to 0x03.
    rig.rx.bridge.Cypress_USB_Command("output_enable_io_port", "d", 0x03, r, m);
    struct Case {
        int standard;
        uint8_t oe;
    };
    // The order runs from satellite to terrestrial, so both setting and clearing bit 5 are
    // exercised.
    const Case cases[] = {{standard::kDvbS2, 0x23}, {standard::kDvbS, 0x23},
                          {standard::kDvbT, 0x03},  {standard::kDvbC, 0x03},
                          {standard::kDvbT2, 0x03}};
    for (const Case& c : cases) {
        rig.receiver.device().clear_requests();
        set_rf_path(rig.rx, c.standard);
        EXPECT_EQ(rig.receiver.device().output_enable('d'), c.oe) << c.standard;
        const auto reqs = sent(rig.receiver.device());
        ASSERT_EQ(reqs.size(), 2u);
        EXPECT_EQ(reqs[0].request, 0xD4);
        EXPECT_EQ(reqs[1].request, 0xD1);
        EXPECT_EQ(reqs[1].value, c.oe);
        EXPECT_EQ(reqs[1].index, 0x0D);
    }
}

}  // namespace
}  // namespace zentrio::frontend
