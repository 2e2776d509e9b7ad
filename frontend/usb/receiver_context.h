#pragma once
// Everything the program keeps about the receiver: the opened USB device,
// its identity text, the stream endpoint, the transfer size, the results
// of the last open and front-end start, and the front-end context.
// Owned by the main window (or a headless run); used on its thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/driver_interface/front_end_driver.h"
#include "frontend/usb/cypress_bridge.h"
#include "frontend/usb/usb_backend.h"

namespace zentrio {
class LogList;
}

namespace zentrio::frontend {

struct ReceiverContext {
    ReceiverContext(UsbBackend& usb, LogList& log_list, FrontEndDriver* front_end_driver)
        : backend(&usb), log(&log_list), driver(front_end_driver), bridge(&usb) {}

    UsbBackend* backend;
    LogList* log;
    // The driver object; `front_end` points at it once initialised.
    FrontEndDriver* driver;
    // Waits of the open and start-up sequences (real sleeps by default).
    std::function<void(int ms)> sleep_ms;

    std::unique_ptr<UsbDevice> device;
    std::string device_description;
    std::optional<UsbEndpointInfo> stream_endpoint;
    int stream_alt_setting = -1;
    std::string stream_endpoint_text;  // "BULK IN, ... (alt - 0xEP)"
    int packets_per_transfer = 256;
    int usb_status = -1;
    int frontend_status = -1;

    FrontEndDriver* front_end = nullptr;  // null while not initialised or removed
    FrontEndStatus status;                // the shared front-end status record
    BoardConfig board;
    CypressBridge bridge;
    // The driver's console: traces nobody shows.
    std::vector<std::string> driver_trace;

    void wait(int ms) const;
};

}  // namespace zentrio::frontend
