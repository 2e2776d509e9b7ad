/*
 * Drives a USB receiver's bridge through vendor control transfers. Open takes the number-th
 * attached device with the receiver's vendor and product ids; I2C writes and reads are staged in a
 * control-data buffer behind small headers; text commands and options are mapped onto vendor
 * requests. One mutex guards the device and the two cached I2C settings: each public call locks
 * it, and the private out and in helpers rely on it being held. All calls report 0 for success and
 * -1 for any failure.
 */
#include "frontend/usb/cypress_bridge.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

namespace zentrio::frontend {
namespace {

// Each control transfer waits at most one second.
constexpr int kTimeoutMs = 1000;
// Reported by the "dll_version" command.
constexpr double kBridgeVersion = 1.0;

struct PortName {
    std::string_view letter;
    uint16_t index;
};
// The port letters accepted and the wIndex each one sends; any other letter is refused.
constexpr PortName kPorts[] = {{"a", 0x0A}, {"b", 0x0B}, {"d", 0x0D}};

int port_index(std::string_view letter) {
    for (const PortName& p : kPorts)
        if (p.letter == letter) return p.index;
    return -1;
}

// Option value -> sequence of GPIF request values.
struct GpifCommand {
    std::string_view name;
    std::string_view value;
    // Sent in array order, skipping -1 slots; "-gpif on" sends stop-read and then start-read.
    std::array<int, 2> requests;  // -1: none
};
constexpr GpifCommand kGpifCommands[] = {
    {"-gpif", "on", {gpif_value::kStopRead, gpif_value::kStartRead}},
    {"-gpif", "off", {gpif_value::kStopRead, -1}},
    {"-gpif_clk", "on", {gpif_value::kClockOn, -1}},
    {"-gpif_clk", "tristate", {gpif_value::kClockTristate, -1}},
    {"gpif", "CTL_Tristate", {gpif_value::kCtlTristate, -1}},
    {"gpif", "CTL_Enable", {gpif_value::kCtlEnable, -1}},
};

// Both Cypress_USB_Command and Cypress_Configure search this one table, so each of them accepts
// every name in it.
const GpifCommand* find_gpif(std::string_view name, std::string_view value) {
    for (const GpifCommand& g : kGpifCommands)
        if (g.name == name && g.value == value) return &g;
    return nullptr;
}

// Every command and option sets this text, on failure as well as on success.
std::string returning_from(const std::string& command) {
    return "returning from the '" + command + "' command";
}

}  // namespace

// Any open device is dropped first, so a failed open leaves none. number counts matching devices
// only: 1 skips the first match and opens the second; a negative number or no backend gives -1.
int CypressBridge::Cypress_USB_Open(int number) {
    std::lock_guard guard(mutex_);
    device_.reset();
    if (!backend_ || number < 0) return -1;
    int seen = 0;
    for (auto& d : backend_->enumerate()) {
        const UsbDeviceIdentity id = d->identity();
        if (id.vendor_id != kReceiverVendorId || id.product_id != kReceiverProductId) continue;
        if (seen++ != number) continue;
        // A device that fails to open ends the search; later matches are not tried.
        if (!d->open()) return -1;
        device_ = std::move(d);
        return 0;
    }
    return -1;
}

int CypressBridge::Cypress_USB_Close() {
    std::lock_guard guard(mutex_);
    if (device_) device_->close();
    device_.reset();
    return 0;
}

// The data is copied into a local buffer so control_transfer gets a writable pointer without
// touching the caller's bytes; success means every byte was moved.
int CypressBridge::out(uint8_t request, uint16_t value, uint16_t index, const uint8_t* data,
                       uint16_t length) {
    if (!device_ || length > kControlDataMax) return -1;
    std::array<uint8_t, kControlDataMax> copy{};
    if (length) std::memcpy(copy.data(), data, length);
    const int n = device_->control_transfer(kVendorOut, request, value, index, copy.data(), length,
                                            kTimeoutMs);
    return n == length ? 0 : -1;
}

// Reads straight into the caller's buffer; a short transfer counts as a failure.
int CypressBridge::in(uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                      uint16_t length) {
    if (!device_ || length > kControlDataMax) return -1;
    const int n =
        device_->control_transfer(kVendorIn, request, value, index, data, length, kTimeoutMs);
    return n == length ? 0 : -1;
}

// Stages address, byte count, index bytes and data bytes; index_size 1 with count 2 sends 5 bytes
// with a count byte of 3.
int CypressBridge::Cypress_USB_WriteI2C(uint8_t address7, int index_size, const uint8_t* index,
                                        int count, const uint8_t* data) {
    std::lock_guard guard(mutex_);
    if (index_size < 0 || count < 0) return -1;
    const int n = index_size + count;
    // The two header bytes count against the limit, and the address must fit in 7 bits.
    if (n + 2 > kControlDataMax || address7 > 0x7F) return -1;
    std::array<uint8_t, kControlDataMax> stage{};
    stage[0] = address7;
    stage[1] = uint8_t(n);
    if (index_size) std::memcpy(&stage[2], index, size_t(index_size));
    if (count) std::memcpy(&stage[2 + index_size], data, size_t(count));
    return out(vendor_request::kI2cWrite, 0, 0, stage.data(), uint16_t(n + 2));
}

// First sends address, count high and low bytes, index size and index, then fetches the data in
// pieces of at most kControlDataMax bytes; a count of two and a half times that limit takes two
// full pieces and a half.
int CypressBridge::Cypress_USB_ReadI2C(uint8_t address7, int index_size, const uint8_t* index,
                                       int count, uint8_t* buffer) {
    std::lock_guard guard(mutex_);
    if (index_size < 0 || count <= 0 || count > 0xFFFF || address7 > 0x7F) return -1;
    if (4 + index_size > kControlDataMax) return -1;
    std::array<uint8_t, kControlDataMax> stage{};
    stage[0] = address7;
    stage[1] = uint8_t(count >> 8);
    stage[2] = uint8_t(count & 0xFF);
    stage[3] = uint8_t(index_size);
    if (index_size) std::memcpy(&stage[4], index, size_t(index_size));
    // The no-stop variants are chosen by the "-i2cread" option of Cypress_Configure.
    const uint8_t start =
        no_stop_reads_ ? vendor_request::kI2cReadStartNoStop : vendor_request::kI2cReadStart;
    const uint8_t data =
        no_stop_reads_ ? vendor_request::kI2cReadDataNoStop : vendor_request::kI2cReadData;
    if (out(start, 0, 0, stage.data(), uint16_t(4 + index_size)) != 0) return -1;
    for (int done = 0; done < count;) {
        const int chunk = std::min(kControlDataMax, count - done);
        // A failed piece returns -1 at once, leaving the pieces already read in the buffer.
        if (in(data, 0, 0, buffer + done, uint16_t(chunk)) != 0) return -1;
        done += chunk;
    }
    return 0;
}

int CypressBridge::Cypress_USB_VendorCmd(uint8_t request, uint16_t value, uint16_t index,
                                         uint16_t length, uint8_t* buffer) {
    std::lock_guard guard(mutex_);
    return out(request, value, index, buffer, length);
}

int CypressBridge::Cypress_USB_VendorRead(uint8_t request, uint16_t value, uint16_t index,
                                          uint16_t length, uint8_t* buffer) {
    std::lock_guard guard(mutex_);
    return in(request, value, index, buffer, length);
}

// result is zeroed before dispatch; a command matching nothing returns -1.
int CypressBridge::Cypress_USB_Command(const std::string& command, const std::string& argument,
                                       double value, double& result, std::string& message) {
    std::lock_guard guard(mutex_);
    message = returning_from(command);
    result = 0;
    if (command == "dll_version") {
        result = kBridgeVersion;
        return 0;
    }
    if (command == "fw_version") {
        uint8_t v[2] = {};
        if (in(vendor_request::kFirmwareVersion, 0, 0, v, 2) != 0) return -1;
        // The first byte is the high one: bytes 1 and 2 give 258.
        result = v[0] * 256 + v[1];
        return 0;
    }
    if (const GpifCommand* g = find_gpif(command, argument)) {
        for (int r : g->requests)
            if (r >= 0 && out(vendor_request::kGpif, uint16_t(r), 0, nullptr, 0) != 0) return -1;
        return 0;
    }
    struct PortCommand {
        std::string_view name;
        uint8_t request;
        bool reads;
    };
    static constexpr PortCommand kPortCommands[] = {
        {"write_io_port", vendor_request::kWritePort, false},
        {"output_enable_io_port", vendor_request::kWriteOutputEnable, false},
        {"read_io_port", vendor_request::kReadPort, true},
        {"read_output_enable_io_port", vendor_request::kReadOutputEnable, true},
    };
    for (const PortCommand& p : kPortCommands) {
        if (p.name != command) continue;
        const int port = port_index(argument);
        if (port < 0) return -1;
        // Read commands return the port byte in result; the others write value.
        if (p.reads) {
            uint8_t b = 0;
            if (in(p.request, 0, uint16_t(port), &b, 1) != 0) return -1;
            result = b;
            return 0;
        }
        // The bound check runs on the double and the cast truncates, so 3.7 writes 3.
        if (value < 0 || value > 255) return -1;
        return out(p.request, uint16_t(value), uint16_t(port), nullptr, 0);
    }
    return -1;
}

// For "-i2c" the speed request carries value 7 and index 1 for 400 kHz or 0 for 100 kHz; the
// cached setting changes only after the device accepts it.
int CypressBridge::Cypress_Configure(const std::string& option, const std::string& value,
                                     double /*real*/, double& result, std::string& message) {
    std::lock_guard guard(mutex_);
    message = returning_from(option);
    result = 0;
    if (option == "-i2c") {
        if (value != "400khz" && value != "100khz") return -1;
        const bool fast = value == "400khz";
        if (out(vendor_request::kI2cSpeed, 7, fast ? 1 : 0, nullptr, 0) != 0) return -1;
        fast_i2c_ = fast;
        return 0;
    }
    if (option == "-i2cread") {
        if (value != "normal" && value != "no_stop") return -1;
        // No transfer: the choice applies from the next Cypress_USB_ReadI2C on.
        no_stop_reads_ = value == "no_stop";
        return 0;
    }
    if (const GpifCommand* g = find_gpif(option, value)) {
        for (int r : g->requests)
            if (r >= 0 && out(vendor_request::kGpif, uint16_t(r), 0, nullptr, 0) != 0) return -1;
        return 0;
    }
    return -1;
}

// Answers from the cached settings, not the device; for an unknown option result is left
// unchanged.
int CypressBridge::Cypress_Cget(const std::string& option, const std::string& /*value*/,
                                double /*real*/, double& result, std::string& message) {
    std::lock_guard guard(mutex_);
    message = returning_from(option);
    if (option == "-i2c") {
        result = fast_i2c_ ? 400 : 100;
        return 0;
    }
    if (option == "-i2cread") {
        result = no_stop_reads_ ? 1 : 0;
        return 0;
    }
    return -1;
}

}  // namespace zentrio::frontend
