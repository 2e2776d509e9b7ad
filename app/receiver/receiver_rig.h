#pragma once
// The receiver the program talks to: the USB receiver through libusb, or
// the emulated KIRO receiver of a channel plan plugged into an emulated
// USB bus. Either way the program opens it with the same receiver code.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analysis/usb_reader/bulk_in_endpoint.h"
#include "app/startup/receiver_startup.h"
#include "core/clock.h"
#include "frontend/rf/rf_reads.h"
#include "frontend/usb/receiver_context.h"

namespace zentrio {

class LogList;

namespace emulator {
class EmulatedReceiver;
}

inline constexpr const char* kReceiverVariable = "ZENTRIO_RECEIVER";
inline constexpr std::string_view kEmulatorPrefix = "emulator:";

struct ReceiverChoice {
    bool emulated = false;
    std::string plan_path;  // emulated: the channel plan
};

// "" or "usb": the USB receiver; "emulator:<plan.ini>": the emulated one.
// Anything else is refused with a message.
std::optional<ReceiverChoice> parse_receiver_choice(const std::string& text, std::string* error);
// $ZENTRIO_RECEIVER when set, else the setting's text.
std::string receiver_choice_text(const std::string& setting);

struct ReceiverRigOptions {
    // Waits of the open, start-up and tuning sequences; empty: real sleeps.
    std::function<void(int ms)> sleep_ms;
    // Where the user puts demodulator firmware patches (empty: the ROM).
    std::string firmware_folder;
};

class ReceiverRig {
  public:
    // Null with a message when the channel plan cannot be loaded. The
    // receiver's open lines go to `log`.
    static std::unique_ptr<ReceiverRig> create(const ReceiverChoice& choice, LogList& log,
                                               std::string* error, ReceiverRigOptions options = {});
    ~ReceiverRig();
    ReceiverRig(const ReceiverRig&) = delete;
    ReceiverRig& operator=(const ReceiverRig&) = delete;

    frontend::ReceiverContext& context() { return *context_; }
    // The receiver's front-end driver (the same for the emulated receiver).
    frontend::FrontEndDriver& driver();
    bool emulated() const { return emulated_ != nullptr; }
    emulator::EmulatedReceiver* emulated_receiver() { return emulated_.get(); }

    // The splash's first contact: open, front-end start, DVB-T2.
    ReceiverStartup startup();
    // An open receiver with a bulk-in stream endpoint.
    bool device_ready() const;
    // A fresh stream endpoint of the open device for a new reader (the
    // previous reader must be gone: its transfers die with its endpoint);
    // null without a device.
    BulkInEndpoint* new_endpoint();
    // The front end reports demodulator lock (reads its status).
    bool locked();
    // One status read of the front end; nullopt without one.
    std::optional<frontend::FrontEndStatus> read_status();
    // Standby at the end: the RF path for standard 0, then sleep.
    void sleep_front_end();

    // Arrival and removal notices of the USB bus go to `handler` (true:
    // arrival); poll_notices() delivers what came since the last call.
    void watch_notices(std::function<void(bool arrival)> handler);
    void poll_notices();
    // Forgets the reader's endpoint (no reader may be using it): done before
    // a removed device is closed.
    void drop_endpoint() { endpoint_.reset(); }

    // Driver standard code of the last started acquisition, -1 none.
    int last_acquisition_standard = -1;
    // Polarisation and band of the last tuning: the RF page shows them, the
    // front end cannot report them back.
    frontend::TunedLnb tuned_lnb;

  private:
    ReceiverRig() = default;

    SteadyClock steady_;
    std::unique_ptr<frontend::UsbBackend> usb_;
    std::unique_ptr<emulator::EmulatedReceiver> emulated_;
    std::unique_ptr<frontend::FrontEndDriver> driver_;
    std::unique_ptr<frontend::ReceiverContext> context_;
    std::unique_ptr<BulkInEndpoint> endpoint_;
};

}  // namespace zentrio
