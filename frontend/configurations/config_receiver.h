#pragma once
// The configuration window's view of the receiver, taken from the
// program's receiver context.
#include "frontend/configurations/config_environment.h"
#include "frontend/usb/receiver_context.h"

namespace zentrio::frontend {

// The hooks keep `rx` by reference: it must outlive the window. Reopening
// also updates rx.usb_status.
ConfigReceiver config_receiver(ReceiverContext& rx);

// The nine serial characters as text that can be shown: bytes outside
// printable ASCII (a blank EEPROM reads 0xFF) become '?'.
std::string printable_serial(const std::string& raw);

}  // namespace zentrio::frontend
