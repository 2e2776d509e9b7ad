#pragma once
// The first contact with the receiver, run once by the splash: load the
// bridge, open the device, bring up the front end. An empty step is
// skipped, and its code stays -1.
#include <functional>

namespace zentrio {

struct ReceiverStartup {
    // False when the bridge could not be loaded (the program then ends).
    std::function<bool()> load_bridge_library;
    std::function<int()> open_receiver;  // usb_status
    std::function<bool()> front_end_exists;
    std::function<int()> init_front_end;  // frontend_status
    // DVB-T2 with full initialisation, a second's wait, one status read.
    std::function<void()> start_front_end;
};

}  // namespace zentrio
