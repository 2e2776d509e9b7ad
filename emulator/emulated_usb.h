#pragma once
// Emulated USB devices behind the same backend interface as libusb. A
// device is its descriptors (identity, alternate settings, endpoints) plus
// optional firmware that answers control requests and feeds bulk
// endpoints. Devices are plugged and unplugged through this API; the
// backend then reports arrival and removal like a hot-plug monitor.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "frontend/usb/usb_backend.h"

namespace zentrio::emulator {

using frontend::EndpointType;
using frontend::UsbDeviceIdentity;
using frontend::UsbEndpointInfo;

// One asynchronous (or synchronous) read from a bulk endpoint.
struct BulkRequest {
    enum class State { Idle, Pending, Completed, Failed };
    uint8_t* buffer = nullptr;
    size_t length = 0;
    size_t filled = 0;
    State state = State::Idle;
};

class BulkSource {
public:
    virtual ~BulkSource() = default;
    virtual bool submit(BulkRequest& r) = 0;
    // Brings the device up to now: produces data and fills pending requests.
    virtual void service() = 0;
    virtual void cancel(BulkRequest& r) = 0;
    // Waits (device time) until r is no longer pending, at most timeout_ms.
    virtual void wait(BulkRequest& r, int timeout_ms) = 0;
};

class EmulatedFirmware {
public:
    virtual ~EmulatedFirmware() = default;
    // Bytes of the data stage, or -1 (stall).
    virtual int control(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t* data, uint16_t length) = 0;
    virtual BulkSource* bulk_source(uint8_t endpoint) = 0;
    virtual void set_attached(bool attached) = 0;
};

struct EmulatedDeviceSpec {
    UsbDeviceIdentity identity;
    // Endpoints of each alternate setting, the control endpoint first.
    std::vector<std::vector<UsbEndpointInfo>> alt_settings;
    std::set<int> refused_alt_settings;  // selecting these fails
    int failing_opens = 0;               // opens that fail before one succeeds
    bool never_opens = false;            // stays invalid whatever is done
};

// The descriptors of the KIRO receiver: alternate setting 1 carries the
// 512-byte bulk-IN stream endpoint 0x82.
EmulatedDeviceSpec kiro_device_spec(const std::string& friendly_name = "KIRO DVB Receiver");
inline constexpr uint8_t kStreamEndpoint = 0x82;

struct EmulatedDeviceState {
    EmulatedDeviceSpec spec;
    std::shared_ptr<EmulatedFirmware> firmware;
    std::atomic<bool> attached{true};
    std::mutex mutex;
    int opens_failing_left = 0;
};

class EmulatedUsbBackend final : public frontend::UsbBackend {
public:
    // Returns the port the device sits on; queues an arrival notice.
    int plug(EmulatedDeviceSpec spec, std::shared_ptr<EmulatedFirmware> firmware = nullptr);
    // Removes the device; its handles fail from now on. Queues a removal notice.
    void unplug(int port);
    bool plugged(int port) const;

    std::vector<std::unique_ptr<frontend::UsbDevice>> enumerate() override;
    void set_notice_handler(NoticeHandler handler) override;
    // Delivers queued notices; does not wait.
    void handle_events(int timeout_ms) override;

private:
    struct Port {
        int id;
        std::shared_ptr<EmulatedDeviceState> state;
    };
    mutable std::mutex mutex_;
    std::vector<Port> ports_;
    std::deque<frontend::UsbNotice> notices_;
    NoticeHandler handler_;
    int next_port_ = 1;
};

}  // namespace zentrio::emulator
