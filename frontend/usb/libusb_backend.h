#pragma once
// Real hardware through libusb-1.0: asynchronous bulk transfers and
// hot-plug callbacks (delivered from handle_events on the caller's thread).
#include <memory>

#include "frontend/usb/usb_backend.h"

namespace zentrio::frontend {

// Null when libusb cannot be initialised.
std::unique_ptr<UsbBackend> make_libusb_backend();

}  // namespace zentrio::frontend
