/*
 * Checks how open_receiver picks and sets up the receiver on the emulated bus: its result codes,
 * the device description, the bulk-IN endpoint it selects, the log lines and waits, the reset
 * ladder for a device that will not open, and the size of the stream transfers. probe_receiver is
 * checked too, for finding the receiver without disturbing an open device. Each case starts from
 * an unplugged rig and plugs only the devices it lists.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frontend/usb/emulated_rig.h"

namespace zentrio::frontend {
namespace {

using emulator::EmulatedDeviceSpec;
using emulator::kiro_device_spec;
using testing::ElementsAre;

EmulatedDeviceSpec with_name(const std::string& name) {
    return kiro_device_spec(name);
}

// Expected open code and description; the description stays empty whenever the code is not 0.
struct OpenCase {
    const char* name;
    std::vector<EmulatedDeviceSpec> devices;
    int code;
    std::string description;
};

// Codes used in the table: 0 opened, 1 no usable receiver, 2 no bulk-IN endpoint, 3 alternate
// setting refused, 4 zero max packet size. Each faulty spec differs from a good receiver in just
// one field.
std::vector<OpenCase> open_cases() {
    EmulatedDeviceSpec no_bulk_in = kiro_device_spec("KIRO");
    no_bulk_in.alt_settings[1].pop_back();  // only the bulk OUT endpoint is left
    EmulatedDeviceSpec refused = kiro_device_spec("KIRO");
    refused.refused_alt_settings = {1};
    EmulatedDeviceSpec zero = kiro_device_spec("KIRO");
    zero.alt_settings[1].back().max_packet_size = 0;
    EmulatedDeviceSpec other_pid = kiro_device_spec("KIRO");
    other_pid.identity.product_id = 0x1004;
    return {
        {"receiver", {with_name("KIRO receiver")}, 0, "(VID 0x04B4 - PID 0x2021) KIRO receiver"},
        {"no KIRO in the name", {with_name("FX2 board")}, 1, ""},
        {"other product id", {other_pid}, 1, ""},
        {"no bulk-IN endpoint", {no_bulk_in}, 2, ""},
        {"alternate setting refused", {refused}, 3, ""},
        {"max packet size 0", {zero}, 4, ""},
        {"two receivers: the first with KIRO wins",
         {with_name("FX2 board"), with_name("KIRO one"), with_name("KIRO two")},
         0,
         "(VID 0x04B4 - PID 0x2021) KIRO one"},
    };
}

// After a successful open, the table expects alternate setting 1, endpoint 0x82 with 512-byte
// packets, and 256 packets per transfer.
TEST(OpenReceiver, ResultCodesAndDescription) {
    for (const OpenCase& c : open_cases()) {
        test::EmulatedRig rig({}, false);
        for (const auto& d : c.devices) rig.receiver.backend().plug(d);
        EXPECT_EQ(open_receiver(rig.rx), c.code) << c.name;
        EXPECT_EQ(rig.rx.device_description, c.description) << c.name;
        if (c.code == 0) {
            ASSERT_TRUE(rig.rx.stream_endpoint) << c.name;
            EXPECT_EQ(rig.rx.stream_endpoint->address, 0x82);
            EXPECT_EQ(rig.rx.stream_alt_setting, 1);
            EXPECT_EQ(rig.rx.stream_endpoint_text, "BULK IN,       512 Bytes,   (1 - 0x82)");
            EXPECT_EQ(rig.rx.packets_per_transfer, 256);
        }
    }
}

// The count in each log line is every device on the bus, including the non-KIRO board. A single
// successful open writes two identical lines and waits 100 ms twice.
TEST(OpenReceiver, LogsEveryOpenWithTheDeviceCount) {
    test::EmulatedRig rig({}, false);
    rig.receiver.backend().plug(with_name("FX2 board"));
    rig.receiver.backend().plug(with_name("KIRO"));
    EXPECT_EQ(open_receiver(rig.rx), 0);
    EXPECT_THAT(rig.log.snapshot(),
                ElementsAre("USB Devices #2 - return yes", "USB Devices #2 - return yes"));
    EXPECT_THAT(rig.waits, ElementsAre(100, 100));
}

// A device that never opens gives one "return no" line, then three resets. Each reset is followed
// by a 1500 ms wait and a 100 ms wait, so the waits read 100, then 1500 and 100 three times; after
// the third reset the code is 1.
TEST(OpenReceiver, DeviceThatStaysInvalidGetsThreeResets) {
    test::EmulatedRig rig({}, false);
    EmulatedDeviceSpec dead = kiro_device_spec("KIRO");
    dead.never_opens = true;
    rig.receiver.backend().plug(dead);
    EXPECT_EQ(open_receiver(rig.rx), 1);
    EXPECT_THAT(rig.log.snapshot(), ElementsAre("USB Devices #1 - return no", "USB -  Reset #1",
                                                "USB -  Reset #2", "USB -  Reset #3"));
    EXPECT_THAT(rig.waits, ElementsAre(100, 1500, 100, 1500, 100, 1500, 100));
}

// With two failing opens, the open after the second reset succeeds, so no third reset is logged.
TEST(OpenReceiver, DeviceThatRecoversAfterTwoResetsIsTaken) {
    test::EmulatedRig rig({}, false);
    EmulatedDeviceSpec slow = kiro_device_spec("KIRO");
    slow.failing_opens = 2;
    rig.receiver.backend().plug(slow);
    EXPECT_EQ(open_receiver(rig.rx), 0);
    EXPECT_THAT(rig.log.snapshot(),
                ElementsAre("USB Devices #1 - return no", "USB -  Reset #1", "USB -  Reset #2"));
}

// The figures fit 4 MiB divided by the packet size, capped at 256 and rounded down to a multiple
// of 8. For example, 24000 gives 174.7, so 168, and 16385 gives 255.98, so 248, while 16384 gives
// exactly 256.
TEST(OpenReceiver, PacketsPerTransferStayWithinFourMebibytes) {
    struct Case {
        uint16_t mps;
        int packets;
    };
    const Case cases[] = {{512, 256},   {1024, 256},  {16384, 256},
                          {24000, 168}, {16385, 248}, {64, 256}};
    for (const Case& c : cases) {
        EXPECT_EQ(packets_per_transfer_for(c.mps), c.packets) << c.mps;
        EXPECT_LE(int64_t(c.mps) * packets_per_transfer_for(c.mps), 4'194'304);
    }
}

// Opening again while open still returns 0. Once the receiver is unplugged, a failed open clears
// both the device and its description.
TEST(OpenReceiver, ReopenReplacesTheDevice) {
    test::EmulatedRig rig;
    EXPECT_EQ(open_receiver(rig.rx), 0);
    EXPECT_EQ(open_receiver(rig.rx), 0);
    EXPECT_TRUE(rig.rx.device);
    rig.receiver.unplug();
    EXPECT_EQ(open_receiver(rig.rx), 1);
    EXPECT_FALSE(rig.rx.device);
    EXPECT_EQ(rig.rx.device_description, "");
}

// A real bus holds hubs, webcams and keyboards, some of which libusb cannot
// open: only the receiver's vendor and product IDs are ever opened, so the
// open and the probe cost no resets and no waits on their account.
TEST(OpenReceiver, ForeignDevicesThatRefuseToOpenAreNeverTouched) {
    test::EmulatedRig rig({}, false);
    for (uint16_t product : {0x0001, 0x0002, 0x0003, 0x0004, 0x0005}) {
        EmulatedDeviceSpec foreign = kiro_device_spec("Webcam");
        foreign.identity.vendor_id = 0x046D;
        foreign.identity.product_id = product;
        foreign.never_opens = true;
        rig.receiver.backend().plug(foreign);
    }
    rig.receiver.plug();
    EXPECT_EQ(open_receiver(rig.rx), 0);
    EXPECT_THAT(rig.log.snapshot(), ElementsAre("USB Devices #6 - return yes"));
    EXPECT_THAT(rig.waits, ElementsAre(100));  // the receiver's settle, nothing else
    rig.waits.clear();
    EXPECT_TRUE(probe_receiver(rig.rx, true));
    EXPECT_THAT(rig.waits, ElementsAre(100));
    EXPECT_EQ(rig.log.size(), 1u);  // no reset lines
}

// With true, the probe needs a device already open and leaves that same device open. With false,
// it only looks for the receiver on the bus.
TEST(ProbeReceiver, FindsTheReceiverWithoutTouchingTheOpenDevice) {
    test::EmulatedRig rig;
    EXPECT_FALSE(probe_receiver(rig.rx, true));  // nothing open yet
    EXPECT_TRUE(probe_receiver(rig.rx, false));
    ASSERT_EQ(open_receiver(rig.rx), 0);
    UsbDevice* before = rig.rx.device.get();
    EXPECT_TRUE(probe_receiver(rig.rx, true));
    EXPECT_EQ(rig.rx.device.get(), before);
    EXPECT_TRUE(rig.rx.device->is_open());
    rig.receiver.unplug();
    EXPECT_FALSE(probe_receiver(rig.rx, true));
}

}  // namespace
}  // namespace zentrio::frontend
