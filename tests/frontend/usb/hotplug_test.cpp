/*
 * Checks the USB hotplug handlers against a fake window that records what it was asked to do.
 * Arrival of the KIRO receiver opens and starts it, enables the controls and shows a message.
 * Removal of the receiver stops playback only if it was running and forgets the device. Other
 * devices arriving or leaving change nothing. The last tests check when the backend reports
 * notices, and run a short smoke test on the libusb backend against the host's real bus.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frontend/usb/emulated_rig.h"

namespace zentrio::frontend {
namespace {

// What the main window was asked to do.
struct FakeWindow {
    // Read by the handlers through the view's first callback, to decide whether playback has to be
    // stopped.
    bool running = false;
    bool stopped = false;
    bool configuration_cleared = false;
    // One entry per enable or disable request, in call order.
    std::vector<bool> enabled;
    std::vector<std::string> boxes;
    // Callbacks in the order HotplugView takes them: is running, stop, clear configuration, enable
    // controls, show message; each one writes into this object, so the window must outlive the
    // view.
    HotplugView view() {
        return {[this] { return running; }, [this] { stopped = true; },
                [this] { configuration_cleared = true; },
                [this](bool on) { enabled.push_back(on); },
                [this](const std::string& t) { boxes.push_back(t); }};
    }
};

// The rig starts unplugged, so the receiver appears only through this plug, and the arrival
// handler is what opens and starts it.
TEST(Hotplug, ArrivalOfTheReceiverStartsAndOpensIt) {
    test::EmulatedRig rig({}, false);
    FakeWindow w;
    rig.receiver.plug();
    on_usb_arrival(rig.rx, w.view());
    EXPECT_EQ(rig.rx.frontend_status, 0);
    EXPECT_EQ(rig.rx.usb_status, 0);
    EXPECT_TRUE(rig.rx.device);
    EXPECT_TRUE(rig.rx.front_end);
    EXPECT_THAT(w.enabled, testing::ElementsAre(true));
    EXPECT_THAT(w.boxes,
                testing::ElementsAre("KIRO USB device pluged. Press PLAY button to continue."));
}

// The receiver is already open, so a second device arriving leaves the window untouched.
TEST(Hotplug, ArrivalOfAnotherDeviceWhileOpenDoesNothing) {
    test::EmulatedRig rig;
    ASSERT_EQ(open_receiver(rig.rx), 0);
    FakeWindow w;
    rig.receiver.backend().plug(emulator::kiro_device_spec("Mouse"));
    on_usb_arrival(rig.rx, w.view());
    EXPECT_TRUE(w.boxes.empty());
    EXPECT_TRUE(w.enabled.empty());
}

// A device without KIRO in its name is not taken, so nothing is opened and no message is shown.
TEST(Hotplug, ArrivalWithoutAReceiverDoesNothing) {
    test::EmulatedRig rig({}, false);
    FakeWindow w;
    rig.receiver.backend().plug(emulator::kiro_device_spec("Mouse"));
    on_usb_arrival(rig.rx, w.view());
    EXPECT_FALSE(rig.rx.device);
    EXPECT_TRUE(w.boxes.empty());
}

// The handler checks whether the open receiver itself is gone, not merely that some device left,
// so even a running window is not stopped.
TEST(Hotplug, RemovalOfAnotherDeviceLeavesTheReceiver) {
    test::EmulatedRig rig;
    const int mouse = rig.receiver.backend().plug(emulator::kiro_device_spec("Mouse"));
    ASSERT_EQ(open_receiver(rig.rx), 0);
    ASSERT_EQ(init_front_end(rig.rx), 0);
    FakeWindow w;
    w.running = true;
    rig.receiver.backend().unplug(mouse);
    on_usb_removal(rig.rx, w.view());
    EXPECT_TRUE(rig.rx.device);
    EXPECT_FALSE(w.stopped);
    EXPECT_TRUE(w.boxes.empty());
}

TEST(Hotplug, RemovalOfTheReceiverStopsAndForgetsIt) {
    struct Case {
        bool running;
    };
    // Running or not, removal always disables the controls and shows the message; stop and
    // configuration clearing happen only when running.
    for (const Case c : {Case{true}, Case{false}}) {
        test::EmulatedRig rig;
        ASSERT_EQ(open_receiver(rig.rx), 0);
        ASSERT_EQ(init_front_end(rig.rx), 0);
        FakeWindow w;
        w.running = c.running;
        rig.receiver.unplug();
        on_usb_removal(rig.rx, w.view());
        EXPECT_THAT(w.boxes, testing::ElementsAre("KIRO USB device removed."));
        EXPECT_EQ(w.stopped, c.running);
        EXPECT_EQ(w.configuration_cleared, c.running);
        EXPECT_THAT(w.enabled, testing::ElementsAre(false));
        EXPECT_FALSE(rig.rx.device);
        EXPECT_EQ(rig.rx.front_end, nullptr);
        // Plugged back: the arrival starts it again.
        FakeWindow again;
        rig.receiver.plug();
        on_usb_arrival(rig.rx, again.view());
        EXPECT_EQ(rig.rx.frontend_status, 0);
        EXPECT_EQ(rig.rx.usb_status, 0);
    }
}

TEST(Hotplug, BackendReportsArrivalAndRemoval) {
    test::EmulatedRig rig({}, false);
    std::vector<UsbNotice::Kind> seen;
    // Plug and unplug only queue notices; the handler sees them when events are handled, in plug
    // order.
    rig.receiver.backend().set_notice_handler([&](const UsbNotice& n) { seen.push_back(n.kind); });
    rig.receiver.plug();
    rig.receiver.unplug();
    rig.receiver.backend().handle_events(0);
    EXPECT_THAT(seen, testing::ElementsAre(UsbNotice::Kind::Arrival, UsbNotice::Kind::Removal));
}

// A receiver plugged before anyone listens is found by the start-up, not
// announced: handled during the start-up step, its arrival made the step
// find a front end already there and report it as failed.
TEST(Hotplug, ReceiverPresentAtRegistrationIsNotAnnounced) {
    test::EmulatedRig rig({}, false);
    rig.receiver.plug();
    std::vector<UsbNotice::Kind> seen;
    rig.receiver.backend().set_notice_handler([&](const UsbNotice& n) { seen.push_back(n.kind); });
    rig.receiver.backend().handle_events(0);
    EXPECT_TRUE(seen.empty());
    rig.receiver.unplug();
    rig.receiver.plug();
    rig.receiver.backend().handle_events(0);
    EXPECT_THAT(seen, testing::ElementsAre(UsbNotice::Kind::Removal, UsbNotice::Kind::Arrival));
}

}  // namespace
}  // namespace zentrio::frontend

#include "frontend/usb/libusb_backend.h"

namespace zentrio::frontend {
namespace {

// Without the receiver attached the real backend finds no KIRO device; where
// libusb cannot start (no USB bus in a container) there is no backend at all.
TEST(LibusbBackend, EnumeratesTheRealBus) {
    auto backend = make_libusb_backend();
    if (!backend) GTEST_SKIP() << "libusb cannot start here";
    // Matches on vendor ID, product ID and "KIRO" in the name together, since any one of them
    // alone can match other devices.
    for (const auto& d : backend->enumerate()) {
        const UsbDeviceIdentity id = d->identity();
        EXPECT_FALSE(id.vendor_id == kReceiverVendorId && id.product_id == kReceiverProductId &&
                     id.friendly_name.find("KIRO") != std::string::npos);
    }
    // Installs a handler that ignores notices and handles events once, so registration and event
    // handling run on the real bus without a device to react to.
    backend->set_notice_handler([](const UsbNotice&) {});
    backend->handle_events(0);
}

}  // namespace
}  // namespace zentrio::frontend
