/*
 * Exercises the emulated device's stream endpoint from the host side. Checks cover GPIF gating
 * through the driver's ts_mode, pacing at the model's TS rate on a manual clock, and FIFO loss
 * when nobody reads. Further checks cover a transfer cut short when the GPIF stops, streaming that
 * continues while a control request holds the I2C bus, and failures after unplugging. Each Rig
 * tunes a single DVB-T channel to lock, then opens the backend's first listed device as the host
 * handle on alternate setting 1.
 */
#include "emulator/kiro_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "emulator/emulated_receiver.h"
#include "frontend/driver/kiro_front_end.h"
#include "frontend/usb/cypress_bridge.h"
#include "tests/emulator/plan_text.h"

namespace zentrio::emulator {
namespace {

// A tuned receiver and a host handle on its stream endpoint, on a manual clock.
struct Rig {
    // clock and time are declared before driver, so driver_timing(time) sees both built.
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
        // The loop repeats lock_to_carrier until the code is 0 or 1. The result is not checked
        // here; the tests rely on ts_mode succeeding afterwards.
        while (d.lock_to_carrier(r) > 1) {
        }
        host = std::move(receiver->backend().enumerate().front());
        host->open();
        // The stream flows only on alternate setting 1; the first test switches to 0 and gets -1.
        host->select_alt_setting(1);
    }
    // The model's TS rate in bit/s, used to predict how long a read should take.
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
    // The first read is left out of the timing, so stream start-up is not counted.
    r.host->bulk_read(kStreamEndpoint, buf.data(), 188, 100);  // starts the stream
    const int64_t start = r.clock.micros();
    ASSERT_EQ(r.host->bulk_read(kStreamEndpoint, buf.data(), buf.size(), 2000), long(buf.size()));
    const double took_us = double(r.clock.micros() - start);
    // Expected time in µs is bytes × 8e6 / rate. For example, 18800 bytes at 7.2 Mbit/s comes to
    // about 20889 µs, with 2 ms of slack allowed.
    EXPECT_NEAR(took_us, buf.size() * 8e6 / r.rate(), 2000);
    // Each 188-byte slot must begin with the 0x47 sync byte, so the stream stays packet-aligned.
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
    // After 50 ms a 1 MiB transfer is still filling at the stream rate.
    r.clock.advance_ms(50);
    EXPECT_EQ(t->poll(), frontend::UsbBulkTransfer::State::Pending);
    ASSERT_EQ(r.driver.ts_mode(0), 0);
    // Stopping the GPIF completes the pending transfer at once.
    EXPECT_EQ(t->poll(), frontend::UsbBulkTransfer::State::Completed);
    const long n = t->collect();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, long(buf.size()));
    // The short transfer holds only whole packets.
    EXPECT_EQ(n % 188, 0);
}

TEST(KiroDevice, HostTooSlowLosesPacketsInTheFifo) {
    ZENTRIO_NEEDS_CAPTURES();
    Rig r;
    ASSERT_EQ(r.driver.ts_mode(3), 3);
    std::vector<uint8_t> buf(188 * 10);
    r.host->bulk_read(kStreamEndpoint, buf.data(), buf.size(), 1000);
    EXPECT_EQ(r.receiver->device().dropped_packets(), 0u);
    // With no reads for a second, the stream overflows the FIFO and packets are dropped.
    r.clock.advance_ms(1000);  // nobody reads for a second
    r.host->bulk_read(kStreamEndpoint, buf.data(), buf.size(), 1000);
    EXPECT_GT(r.receiver->device().dropped_packets(), 1000u);
}

// A chip that answers a write only when let go: the I2C command of an RF
// thread that is kept off the CPU while it holds the bus.
class StuckChip final : public I2cDevice {
  public:
    // Marks the bus as held, wakes await_inside, then blocks until release() or 10 s. It returns
    // true either way and clears inside_ on the way out.
    bool write(const uint8_t*, size_t) override {
        std::unique_lock lock(m_);
        inside_ = true;
        changed_.notify_all();
        // Bounded, so that a stream that waits for the bus fails the test
        // instead of hanging it.
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
        inside_ = false;
        return true;
    }
    bool read(const uint8_t*, size_t, uint8_t*, size_t) override { return true; }
    // Returns false if no write arrives within 10 s.
    bool await_inside() {
        std::unique_lock lock(m_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return inside_; });
    }
    bool inside() {
        std::lock_guard lock(m_);
        return inside_;
    }
    // released_ is never reset, so any later write passes straight through.
    void release() {
        std::lock_guard lock(m_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    // m_ guards both flags; changed_ serves waits on either one.
    std::mutex m_;
    std::condition_variable changed_;
    bool inside_ = false, released_ = false;
};

TEST(KiroDevice, ControlRequestInProgressDoesNotHoldUpTheStream) {
    ZENTRIO_NEEDS_CAPTURES();
    Rig r;
    ASSERT_EQ(r.driver.ts_mode(3), 3);
    auto chip = std::make_shared<StuckChip>();
    constexpr uint8_t kStuckAddress = 0x30;
    // The chip is attached to the device's I2C bus at 0x30, so the vendor write below reaches it.
    r.receiver->device().bus().attach(kStuckAddress, chip, false);
    std::thread rf([&] {
        uint8_t write[3] = {kStuckAddress, 1, 0};  // address, count, one byte
        r.host->control_transfer(frontend::kVendorOut, frontend::vendor_request::kI2cWrite, 0, 0,
                                 write, sizeof write, 1000);
    });
    // On failure the thread is released and joined first; destroying a joinable std::thread calls
    // std::terminate.
    if (!chip->await_inside()) {
        chip->release();
        rf.join();
        FAIL() << "the I2C command never reached the chip";
    }
    // Transfers complete, with the whole stream, while the command holds the bus.
    auto t = r.host->make_bulk_transfer(kStreamEndpoint);
    std::vector<uint8_t> buf(188 * 200);
    // Three full 200-packet transfers must complete within 2 s each while the chip still holds the
    // bus.
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(t->submit(buf.data(), buf.size()));
        t->wait(2000);
        ASSERT_EQ(t->poll(), frontend::UsbBulkTransfer::State::Completed);
        EXPECT_EQ(t->collect(), long(buf.size()));
    }
    // The chip is still inside the write, so the transfers overlapped the blocked command.
    EXPECT_TRUE(chip->inside());
    EXPECT_EQ(r.receiver->device().dropped_packets(), 0u);
    EXPECT_TRUE(r.receiver->model().ts_active(r.clock.micros()));
    // Release must come before join, or the join waits out the chip's 10 s timeout.
    chip->release();
    rf.join();
}

TEST(KiroDevice, UnpluggedDeviceFailsItsTransfers) {
    Rig r;
    ASSERT_EQ(r.driver.ts_mode(3), 3);
    auto t = r.host->make_bulk_transfer(kStreamEndpoint);
    std::vector<uint8_t> buf(1 << 20);
    ASSERT_TRUE(t->submit(buf.data(), buf.size()));
    // Unplugging while a transfer is pending fails that transfer, refuses new submissions and
    // makes control transfers return -1.
    r.receiver->unplug();
    EXPECT_EQ(t->poll(), frontend::UsbBulkTransfer::State::Failed);
    EXPECT_FALSE(t->submit(buf.data(), buf.size()));
    uint8_t b = 0;
    EXPECT_EQ(r.host->control_transfer(frontend::kVendorIn, 0xC5, 0, 0, &b, 1, 100), -1);
}

}  // namespace
}  // namespace zentrio::emulator
