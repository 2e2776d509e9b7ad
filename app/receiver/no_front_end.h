#pragma once
// A USB stack for when libusb cannot be started.
#include <memory>
#include <vector>

#include "frontend/usb/usb_backend.h"

namespace zentrio {

// A USB stack that sees no device (libusb could not be started).
class NoUsbBackend final : public frontend::UsbBackend {
  public:
    std::vector<std::unique_ptr<frontend::UsbDevice>> enumerate() override { return {}; }
    void set_notice_handler(NoticeHandler) override {}
    void handle_events(int) override {}
};

}  // namespace zentrio
