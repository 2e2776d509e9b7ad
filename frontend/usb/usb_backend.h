#pragma once
// What the program needs of a USB stack: enumeration with identity, open
// and reset, alternate settings and their endpoints, vendor control
// transfers, asynchronous bulk-IN transfers and arrival/removal notices.
// libusb drives real hardware; the emulated receiver implements the same.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zentrio::frontend {

enum class EndpointType : uint8_t { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };

struct UsbEndpointInfo {
    uint8_t address = 0;  // bit 7 set for IN
    EndpointType type = EndpointType::Control;
    uint16_t max_packet_size = 0;
    bool is_in() const { return (address & 0x80) != 0; }
};

struct UsbDeviceIdentity {
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::string friendly_name;
};

// bmRequestType for vendor requests to the device.
inline constexpr uint8_t kVendorOut = 0x40;
inline constexpr uint8_t kVendorIn = 0xC0;

// One asynchronous bulk-IN transfer.
class UsbBulkTransfer {
public:
    enum class State { Idle, Pending, Completed, Failed };
    virtual ~UsbBulkTransfer() = default;
    virtual bool submit(uint8_t* buffer, size_t length) = 0;
    // Advances the transfer without blocking and reports its state.
    virtual State poll() = 0;
    // Bytes of a completed transfer (the transfer becomes idle), -1 otherwise.
    virtual long collect() = 0;
    // Blocks up to timeout_ms while the transfer is pending.
    virtual void wait(int timeout_ms) = 0;
    virtual void cancel() = 0;
};

class UsbDevice {
public:
    virtual ~UsbDevice() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    // The handle is valid.
    virtual bool is_open() const = 0;
    virtual bool reset() = 0;
    virtual UsbDeviceIdentity identity() const = 0;
    virtual int alt_setting_count() const = 0;
    // Endpoints of an alternate setting, the control endpoint first.
    virtual std::vector<UsbEndpointInfo> endpoints(int alt_setting) const = 0;
    virtual bool select_alt_setting(int alt_setting) = 0;
    // Bytes transferred in the data stage, or -1.
    virtual int control_transfer(uint8_t request_type, uint8_t request, uint16_t value,
                                 uint16_t index, uint8_t* data, uint16_t length,
                                 int timeout_ms) = 0;
    virtual std::unique_ptr<UsbBulkTransfer> make_bulk_transfer(uint8_t endpoint) = 0;
    // Bytes received, or -1.
    virtual long bulk_read(uint8_t endpoint, uint8_t* buffer, size_t length,
                           int timeout_ms) = 0;
    virtual void abort_endpoint(uint8_t endpoint) = 0;
};

struct UsbNotice {
    enum class Kind { Arrival, Removal } kind;
    UsbDeviceIdentity identity;
};

class UsbBackend {
public:
    using NoticeHandler = std::function<void(const UsbNotice&)>;
    virtual ~UsbBackend() = default;
    // Fresh list of the attached devices (unopened).
    virtual std::vector<std::unique_ptr<UsbDevice>> enumerate() = 0;
    // Arrival and removal of any USB device; delivered from handle_events().
    virtual void set_notice_handler(NoticeHandler handler) = 0;
    // Runs pending events and notices, waiting at most timeout_ms.
    virtual void handle_events(int timeout_ms) = 0;
};

}  // namespace zentrio::frontend
