/*
 * Turns the program's receiver context into the hook set that the configuration window calls, so
 * the window reaches the USB device only through these lambdas.
 */
#include "frontend/configurations/config_receiver.h"

#include "frontend/usb/receiver.h"

namespace zentrio::frontend {

std::string printable_serial(const std::string& raw) {
    std::string out = raw;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return out;
}

ConfigReceiver config_receiver(ReceiverContext& rx) {
    ConfigReceiver r;
    r.usb_status = rx.usb_status;
    r.frontend_status = rx.frontend_status;
    r.reopen = [&rx] {
        rx.usb_status = open_receiver(rx);
        return rx.usb_status;
    };
    r.device_description = [&rx] { return rx.device_description; };
    // When no board info can be read, this returns nullopt, and the window's serial and
    // device-name labels keep their defaults.
    r.read_board_serial = [&rx]() -> std::optional<std::string> {
        const auto info = read_board_info(rx);
        if (!info) return std::nullopt;
        return printable_serial(board_serial(*info));
    };
    r.set_rf_path = [&rx](int standard) { set_rf_path(rx, standard); };
    return r;
}

}  // namespace zentrio::frontend
