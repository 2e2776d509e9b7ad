#include "emulator/kiro_device.h"

#include <gtest/gtest.h>

#include "emulator/emulated_receiver.h"
#include "frontend/driver/kiro_front_end.h"
#include "frontend/usb/cypress_bridge.h"
#include "tests/emulator/plan_text.h"

namespace zentrio::emulator {
namespace {

// A tuned receiver and a host handle on its stream endpoint, on a manual clock.
struct Rig {
    Rig() : time(EmulatorTime::manual(clock)), driver(driver_timing(time)) {
        auto p = std::make_shared<ChannelPlan>();
        std::string error;
        EXPECT_TRUE(
            test::parse_plan("[T]\nStandard=DVB-T\nFrequency=498000\nLockTime=100\n"
                             "Stream=tsduck/test-026.ts\n",
                             *p, &error, test::streams()))
            << error;
        receiver = std::make_unique<EmulatedReceiver>(p, time);
        bridge = std::make_unique<frontend::CypressBridge>(&receiver->backend());
        bridge->Cypress_USB_Open(0);
        frontend::KiroFrontEnd& d = driver;
        d.attach_bridge(bridge.get());
        d.sw_init({});
        d.switch_to_standard(0, true);
        frontend::LockRequest r;
        r.frequency = 498'000'000;
        r.bandwidth_hz = 8'000'000;
        while (d.lock_to_carrier(r) > 1) {
        }
        host = std::move(receiver->backend().enumerate().front());
        host->open();
        host->select_alt_setting(1);
    }
    double rate() { return receiver->model().ts_rate_bps(); }
    ManualClock clock;
    EmulatorTime time;
    std::unique_ptr<EmulatedReceiver> receiver;
    std::unique_ptr<frontend::CypressBridge> bridge;
    frontend::KiroFrontEnd driver;
    std::unique_ptr<frontend::UsbDevice> host;
};

TEST(KiroDevice, GpifGatesTheStreamAndPacesIt) {
    ZENTRIO_NEEDS_CAPTURES();
    Rig r;
    std::vector<uint8_t> buf(188 * 100);
    // No stream before the output is switched to the GPIF.
    EXPECT_EQ(r.host->bulk_read(kStreamEndpoint, buf.data(), buf.size(), 200), 0);
    ASSERT_EQ(r.driver.ts_mode(3), 3);
    r.host->bulk_read(kStreamEndpoint, buf.data(), 188, 100);  // starts the stream
    const int64_t start = r.clock.micros();
    ASSERT_EQ(r.host->bulk_read(kStreamEndpoint, buf.data(), buf.size(), 2000), long(buf.size()));
    const double took_us = double(r.clock.micros() - start);
    EXPECT_NEAR(took_us, buf.size() * 8e6 / r.rate(), 2000);
    for (size_t at = 0; at < buf.size(); at += 188) EXPECT_EQ(buf[at], 0x47) << at;
    // Not on the alternate setting of the endpoint: no stream.
    r.host->select_alt_setting(0);
    EXPECT_EQ(r.host->bulk_read(kStreamEndpoint, buf.data(), buf.size(), 100), -1);
}

TEST(KiroDevice, StoppingTheGpifEndsATransferShort) {
    ZENTRIO_NEEDS_CAPTURES();
    Rig r;
    ASSERT_EQ(r.driver.ts_mode(3), 3);
    auto t = r.host->make_bulk_transfer(kStreamEndpoint);
    std::vector<uint8_t> buf(1 << 20);
    ASSERT_TRUE(t->submit(buf.data(), buf.size()));
    t->poll();
    r.clock.advance_ms(50);
    EXPECT_EQ(t->poll(), frontend::UsbBulkTransfer::State::Pending);
    ASSERT_EQ(r.driver.ts_mode(0), 0);
    EXPECT_EQ(t->poll(), frontend::UsbBulkTransfer::State::Completed);
    const long n = t->collect();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, long(buf.size()));
    EXPECT_EQ(n % 188, 0);
}

TEST(KiroDevice, HostTooSlowLosesPacketsInTheFifo) {
    ZENTRIO_NEEDS_CAPTURES();
    Rig r;
    ASSERT_EQ(r.driver.ts_mode(3), 3);
    std::vector<uint8_t> buf(188 * 10);
    r.host->bulk_read(kStreamEndpoint, buf.data(), buf.size(), 1000);
    EXPECT_EQ(r.receiver->device().dropped_packets(), 0u);
    r.clock.advance_ms(1000);  // nobody reads for a second
    r.host->bulk_read(kStreamEndpoint, buf.data(), buf.size(), 1000);
    EXPECT_GT(r.receiver->device().dropped_packets(), 1000u);
}

TEST(KiroDevice, UnpluggedDeviceFailsItsTransfers) {
    Rig r;
    ASSERT_EQ(r.driver.ts_mode(3), 3);
    auto t = r.host->make_bulk_transfer(kStreamEndpoint);
    std::vector<uint8_t> buf(1 << 20);
    ASSERT_TRUE(t->submit(buf.data(), buf.size()));
    r.receiver->unplug();
    EXPECT_EQ(t->poll(), frontend::UsbBulkTransfer::State::Failed);
    EXPECT_FALSE(t->submit(buf.data(), buf.size()));
    uint8_t b = 0;
    EXPECT_EQ(r.host->control_transfer(frontend::kVendorIn, 0xC5, 0, 0, &b, 1, 100), -1);
}

}  // namespace
}  // namespace zentrio::emulator
