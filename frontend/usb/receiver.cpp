/*
 * Finds the receiver among attached USB devices, opens it, picks its stream endpoint and brings up
 * its front end over the Cypress bridge, logging progress to the context's log and driver trace.
 * open_receiver enumerates through the backend, opens only devices with the receiver ids, and
 * keeps the first whose description holds the mark; it then searches the alternate settings for a
 * bulk-IN endpoint. init_front_end reopens the bridge, attaches the driver, and checks the I2C
 * chips one after another. The hot-plug handlers combine probe_receiver with these two to build up
 * or tear down the receiver state, reporting through HotplugView's optional callbacks. All waits
 * go through ReceiverContext::wait.
 */
#include "frontend/usb/receiver.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/log_list.h"
#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

constexpr int kOpenSettleMs = 100;
// The worst case for one device is three rounds of 1500 + 100 ms after the first settle, about 5
// s.
constexpr int kResetWaitMs = 1500;
constexpr int kMaxResets = 3;
// I2C addresses in 8-bit form; read_i2c shifts them right one bit before they reach the bridge.
constexpr uint8_t kTemperatureSensor = 0x92;
constexpr uint8_t kEeprom = 0xA0;
constexpr uint8_t kEepromAlt = 0xA2;
constexpr uint8_t kRfPathBit = 0x20;

// Opens one device and gives it up to three resets while its handle stays
// invalid; the reset lines go to the log.
// The open itself is logged by open_receiver only (device_count >= 0).
bool open_with_resets(ReceiverContext& rx, UsbDevice& dev, long device_count) {
    const bool ok = dev.open();
    if (device_count >= 0) {
        rx.log->add("USB Devices #" + std::to_string(device_count) + " - return " +
                    (ok ? "yes" : "no"));
    }
    rx.wait(kOpenSettleMs);
    // Tests the device, not `ok`, so resets happen only while the handle is still missing.
    for (int j = 1; !dev.is_open() && j <= kMaxResets; ++j) {
        rx.log->add("USB -  Reset #" + std::to_string(j));
        dev.reset();
        rx.wait(kResetWaitMs);
        dev.open();
        rx.wait(kOpenSettleMs);
    }
    return dev.is_open();
}

bool is_receiver_id(const UsbDeviceIdentity& id) {
    return id.vendor_id == kReceiverVendorId && id.product_id == kReceiverProductId;
}

// Upper-case and zero-padded: hex(0x4B4, 4) gives "04B4". Wider values are not cut.
std::string hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

void trace(ReceiverContext& rx, std::string line) {
    rx.driver_trace.push_back(std::move(line));
}

}  // namespace

void ReceiverContext::wait(int ms) const {
    // A supplied sleep_ms replaces real sleeping, for example in tests.
    if (sleep_ms) {
        sleep_ms(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

std::string describe_device(const UsbDeviceIdentity& id) {
    return "(VID 0x" + hex(id.vendor_id, 4) + " - PID 0x" + hex(id.product_id, 4) + ") " +
           id.friendly_name;
}

// For 512 bytes, 512 × 256 = 131072 fits and 256 stays. For 20000 bytes, 4194304 / 20000 = 209,
// rounded down to 208. For 65535 bytes it gives 64. A size of 0 falls back to 256.
int packets_per_transfer_for(uint16_t mps) {
    if (mps == 0) return 256;
    int n = 256;
    if (int64_t(mps) * 256 > kMaxTransferBytes) {
        n = kMaxTransferBytes / mps;
        n -= n % 8;
    }
    return n;
}

int open_receiver(ReceiverContext& rx) {
    // Cleared first so that any failure return leaves no stale endpoint or description behind.
    rx.device_description.clear();
    rx.stream_endpoint.reset();
    rx.stream_alt_setting = -1;
    if (rx.device) {
        rx.device->close();
        rx.device.reset();
    }
    auto devices = rx.backend->enumerate();
    const size_t n = devices.size();
    int chosen = -1;
    for (size_t i = 0; i < n; ++i) {
        UsbDevice& dev = *devices[i];
        // The IDs come from the descriptors: another maker's device is never
        // opened (one that refuses would cost seconds of resets).
        if (!is_receiver_id(dev.identity())) continue;
        if (open_with_resets(rx, dev, long(n))) {
            const std::string text = describe_device(dev.identity());
            if (text.find(kReceiverMark) != std::string::npos) {
                chosen = int(i);
                rx.device_description = text;
                break;
            }
        }
        // Reached for every rejected receiver; the chosen one leaves the loop still open.
        dev.close();
    }
    if (chosen < 0) return usb_open::kNoReceiver;
    rx.device = std::move(devices[size_t(chosen)]);
    UsbDevice& dev = *rx.device;
    if (!dev.is_open()) dev.open();

    // The last alternate setting with a bulk-IN endpoint wins; the control
    // endpoint (first of each setting) is skipped.
    int alt = -1;
    std::optional<UsbEndpointInfo> found;
    const int alts = dev.alt_setting_count();
    for (int a = 0; a <= alts; ++a) {
        dev.select_alt_setting(a);
        const auto eps = dev.endpoints(a);
        for (size_t e = 1; e < eps.size(); ++e) {
            if (eps[e].type == EndpointType::Bulk && eps[e].is_in()) {
                alt = a;
                found = eps[e];
                rx.stream_endpoint_text =
                    "BULK IN,       " + std::to_string(eps[e].max_packet_size) + " Bytes," +
                    "   (" + std::to_string(a) + " - 0x" + hex(eps[e].address, 2) + ")";
                break;
            }
        }
    }
    if (!found) {
        rx.device_description.clear();
        return usb_open::kNoBulkIn;
    }
    // The scan leaves the device on the last setting it tried, so the winning setting is selected
    // again.
    if (!dev.select_alt_setting(alt)) {
        rx.device_description.clear();
        return usb_open::kAltSettingFailed;
    }
    rx.stream_alt_setting = alt;
    rx.stream_endpoint = found;
    if (found->max_packet_size == 0) {
        rx.device_description.clear();
        return usb_open::kZeroPacketSize;
    }
    rx.packets_per_transfer = packets_per_transfer_for(found->max_packet_size);
    return usb_open::kOk;
}

// The USB side is reopened each time, but a front end that already exists is kept. Otherwise it is
// initialised, tuned to DVB-T2, and its status read after one second.
void start_up_receiver(ReceiverContext& rx) {
    rx.usb_status = open_receiver(rx);
    if (rx.front_end) return;
    rx.frontend_status = init_front_end(rx);
    if (rx.frontend_status != front_end_init::kOk) return;
    rx.front_end->switch_to_standard(standard::kDvbT2, true);
    rx.wait(1000);
    rx.front_end->read_status(rx.status);
}

// With only_if_open, it answers false at once when no receiver is held. It probes with fresh
// device objects from a new enumeration and closes each one again, so rx.device is left as it is.
bool probe_receiver(ReceiverContext& rx, bool only_if_open) {
    if (only_if_open && !rx.device) return false;
    auto devices = rx.backend->enumerate();
    bool found = false;
    for (auto& d : devices) {
        if (!is_receiver_id(d->identity())) continue;  // only the receiver is touched
        if (open_with_resets(rx, *d, -1) &&
            describe_device(d->identity()).find(kReceiverMark) != std::string::npos) {
            found = true;
        }
        d->close();
        if (found) break;
    }
    return found;
}

int read_i2c(ReceiverContext& rx, uint8_t address8, const std::vector<uint8_t>& index, int count,
             uint8_t* buffer, bool no_stop) {
    double r = 0;
    std::string msg;
    rx.bridge.Cypress_Configure("-i2cread", no_stop ? "no_stop" : "normal", 0, r, msg);
    const int rc = rx.bridge.Cypress_USB_ReadI2C(uint8_t(address8 >> 1), int(index.size()),
                                                 index.data(), count, buffer);
    return rc == 0 ? count : 0;
}

// The order matters. The bridge is reopened, and the driver is attached and given its trace hook
// before sw_init, so init lines are recorded. rx.front_end is set before the chip checks and stays
// set even when they fail. The lambda holds rx by reference.
int init_front_end(ReceiverContext& rx) {
    double r = 0;
    std::string msg;
    if (rx.bridge.is_open()) rx.bridge.Cypress_USB_Close();
    rx.bridge.Cypress_USB_Open(0);
    rx.bridge.Cypress_USB_Command("dll_version", "", 0, r, msg);
    rx.bridge.Cypress_USB_Command("fw_version", "", 0, r, msg);

    if (!rx.driver) return front_end_init::kBoardConfigFailed;
    rx.driver->attach_bridge(&rx.bridge);
    rx.driver->set_trace([&rx](const std::string& line, bool user) {
        rx.driver_trace.push_back(line);
        if (user) rx.log->add(line);
    });
    if (rx.driver->sw_init(rx.board) != 0) return front_end_init::kBoardConfigFailed;
    rx.front_end = rx.driver;

    rx.bridge.Cypress_Configure("-i2c", "400khz", 0, r, msg);

    uint8_t buf[8] = {};
    // A silent temperature sensor is only traced; initialisation goes on.
    if (read_i2c(rx, kTemperatureSensor, {0}, 2, buf) != 2)
        trace(rx, "TCN75A Communication error !");
    // The second EEPROM address is tried only when the first read fails.
    if (read_i2c(rx, kEeprom, {0}, 5, buf) != 5 && read_i2c(rx, kEepromAlt, {0}, 5, buf) != 5) {
        trace(rx, "Cypress Communication error !");
        return front_end_init::kNoEeprom;
    }
    if (read_i2c(rx, rx.board.demod_address, {}, 1, buf) != 1) {
        trace(rx, "Demod Communication error !");
        return front_end_init::kNoDemodulator;
    }
    rx.driver->tuner_i2c_passthrough(true);
    const int got = read_i2c(rx, rx.board.ter_tuner_address, {}, 1, buf);
    // Passthrough is closed again before the result is checked, so a failed tuner read never
    // leaves it open.
    rx.driver->tuner_i2c_passthrough(false);
    if (got != 1) {
        trace(rx, "TER Tuner Communication error !");
        return front_end_init::kNoTerTuner;
    }
    return front_end_init::kOk;
}

// Read-modify-write of the output-enable port that changes only bit 5: 0x0F becomes 0x2F for
// satellite, and 0x2F becomes 0x0F otherwise. When the read fails, nothing is written.
void set_rf_path(ReceiverContext& rx, int standard_code) {
    double value = 0;
    std::string msg;
    if (rx.bridge.Cypress_USB_Command("read_output_enable_io_port", "d", 0, value, msg) != 0)
        return;
    uint8_t oe = uint8_t(value);
    if (is_satellite(standard_code)) {
        oe |= kRfPathBit;
    } else {
        oe &= uint8_t(~kRfPathBit);
    }
    double unused = 0;
    rx.bridge.Cypress_USB_Command("output_enable_io_port", "d", oe, unused, msg);
}

std::optional<BoardInfo> read_board_info(ReceiverContext& rx) {
    BoardInfo info{};
    // The index is two bytes, 0x00 then 0x09, and a short read gives nullopt.
    if (read_i2c(rx, kEepromAlt, {0x00, 0x09}, kBoardInfoSize, info.data()) != kBoardInfoSize)
        return std::nullopt;
    return info;
}

std::string board_serial(const BoardInfo& info) {
    // Copies exactly nine bytes, keeping any zero bytes inside the string.
    return std::string(reinterpret_cast<const char*>(info.data()) + 44, 9);
}

bool is_product_serial(const std::string& serial) {
    return serial.size() >= 3 && serial[0] == 'Z' && serial[1] == 'N' && serial[2] == 'T';
}

void on_usb_arrival(ReceiverContext& rx, const HotplugView& view) {
    // Skipped when a device or front end is already held or no receiver answers the probe. Unlike
    // start_up_receiver, the front end is set up before the USB stream side.
    if (rx.device || rx.front_end || !probe_receiver(rx, false)) return;
    rx.frontend_status = init_front_end(rx);
    if (rx.frontend_status == front_end_init::kOk) {
        rx.front_end->switch_to_standard(rx.front_end->current_standard(), true);
        rx.wait(1000);
        rx.front_end->read_status(rx.status);
    }
    rx.usb_status = open_receiver(rx);
    // The controls are enabled and the message shown even when initialisation or opening failed.
    if (view.enable_play_and_configuration) view.enable_play_and_configuration(true);
    if (view.message_box)
        view.message_box("KIRO USB device pluged. Press PLAY button to continue.");
}

void on_usb_removal(ReceiverContext& rx, const HotplugView& view) {
    // Nothing changes while the held receiver still answers.
    if (probe_receiver(rx, true)) return;
    if (rx.device && view.message_box) view.message_box("KIRO USB device removed.");
    if (view.acquisition_running && view.acquisition_running()) {
        if (view.press_stop) view.press_stop();
        if (view.clear_configuration_active) view.clear_configuration_active();
    }
    if (view.enable_play_and_configuration) view.enable_play_and_configuration(false);
    if (rx.device) {
        rx.device->close();
        rx.device.reset();
    }
    rx.stream_endpoint.reset();
    // Clearing front_end lets the next arrival initialise again; the bridge stays open until
    // init_front_end closes it.
    rx.front_end = nullptr;
}

}  // namespace zentrio::frontend
