#pragma once
// The virtual KIRO receiver's USB controller: its firmware's vendor
// requests (I2C bridge, ports, GPIF), the chips on its I2C bus, and the
// bulk-IN stream endpoint. The endpoint delivers the transport stream only
// while the GPIF reads and the front end outputs a stream, paced at the
// stream's rate on the emulator's clock; data the host does not collect in
// time overflows the controller's FIFO and is lost, as on the real board.
//
// Two locks, as the board has two paths: the firmware's (control requests,
// the I2C bus and the chips behind it, shared with the signal model) and the
// stream's (the bulk endpoint, its FIFO and the TS source). The stream path
// never waits for the firmware's lock, so a control request that takes long
// (or whose thread is preempted holding it) cannot hold up a transfer, as
// USB control and bulk traffic do not hold each other up on the real board.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/emulated_usb.h"
#include "emulator/emulator_time.h"
#include "emulator/i2c_devices.h"

namespace zentrio::emulator {

// What the demodulator hands the controller's GPIF. Called on the stream
// path: an implementation must not wait for the firmware's lock.
class TsSource {
  public:
    virtual ~TsSource() = default;
    // A transport stream is output now (locked, output switched on).
    virtual bool ts_active(int64_t now_us) = 0;
    virtual double ts_rate_bps() = 0;
    virtual void next_packet(uint8_t* out, int64_t emit_us) = 0;
    // Output resumes after a gap: the transmitter went on meanwhile.
    virtual void skip_to(int64_t now_us) = 0;
};

struct ControlRecord {
    uint8_t request_type = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    std::vector<uint8_t> data;  // data stage as sent or answered
    bool ok = false;
};

struct KiroOptions {
    bool eeprom = true;
    uint8_t eeprom_address = 0xA2;  // 8-bit form; the board answers at one of 0xA0, 0xA2
    bool temperature_sensor = true;
    std::string serial = "ZNT000142";
    uint16_t firmware_version = 0x0104;
    size_t fifo_bytes = 64 * 1024;
};

class KiroDevice final : public EmulatedFirmware, public BulkSource {
  public:
    KiroDevice(EmulatorTime time, std::shared_ptr<std::recursive_mutex> mutex,
               KiroOptions options = {});

    // Takes both locks: call with neither held by the stream path.
    void set_ts_source(TsSource* source);

    // EmulatedFirmware
    int control(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                uint8_t* data, uint16_t length) override;
    BulkSource* bulk_source(uint8_t endpoint) override;
    void set_attached(bool attached) override;

    // BulkSource
    bool submit(BulkRequest& r) override;
    void service() override;
    void cancel(BulkRequest& r) override;
    void wait(BulkRequest& r, int timeout_ms) override;

    bool attached() const;
    bool gpif_reading() const;
    bool i2c_fast() const;
    uint8_t port_value(char port) const;
    uint8_t output_enable(char port) const;
    uint64_t dropped_packets() const;
    // The control requests since clear_requests(), the latest 4096 at most.
    std::vector<ControlRecord> requests() const;
    void clear_requests();
    I2cBus& bus() { return bus_; }
    const KiroOptions& options() const { return options_; }

  private:
    int handle(uint8_t request, uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
               bool in);
    int port_slot(uint16_t index) const;
    // The stream path's helpers: stream_mutex_ held.
    bool streaming_now(int64_t now);
    void deliver(const uint8_t* p, size_t n);
    void drain_fifo();
    void end_stream();

    EmulatorTime time_;
    // The firmware's lock: control requests, the I2C bus, the chips.
    std::shared_ptr<std::recursive_mutex> mutex_;
    // The stream's lock: everything under "Stream pipe" and source_. Taken
    // after mutex_ when both are needed, never before it.
    mutable std::mutex stream_mutex_;
    KiroOptions options_;
    I2cBus bus_;
    TsSource* source_ = nullptr;
    // Read by both paths without a lock.
    std::atomic<bool> attached_{true};
    std::atomic<bool> gpif_reading_{false};
    std::atomic<bool> gpif_clock_{false};

    // Firmware state.
    std::vector<uint8_t> read_data_;
    size_t read_pos_ = 0;
    bool read_no_stop_ = false;
    bool i2c_fast_ = false;
    uint8_t ports_[3] = {};
    uint8_t oe_[3] = {};
    bool ctl_enabled_ = false;
    // The latest requests (kept for tests and tracing). Bounded: the status
    // poller asks the chips many times a second for as long as a run lasts.
    static constexpr size_t kRequestLog = 4096;
    std::deque<ControlRecord> log_;

    // Stream pipe.
    std::deque<BulkRequest*> pending_;
    std::deque<uint8_t> fifo_;
    bool streaming_ = false;
    int64_t last_us_ = 0;
    double credit_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace zentrio::emulator
