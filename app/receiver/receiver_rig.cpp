/*
 * Builds and drives the ReceiverRig. It parses the receiver choice, then creates either a libusb
 * backend or an emulated receiver with its own backend and timing. One front-end driver and one
 * receiver context sit on top of either. The remaining methods act on that context: opening and
 * starting through startup's callbacks, status reads, standby, hotplug notices, and the bulk-in
 * endpoint whose lifetime the rig owns.
 */
#include "app/receiver/receiver_rig.h"

#include <cstdlib>

#include "app/receiver/no_front_end.h"
#include "emulator/channel_plan.h"
#include "emulator/emulated_receiver.h"
#include "frontend/driver/kiro_front_end.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/usb/libusb_backend.h"
#include "frontend/usb/receiver.h"

#ifndef ZENTRIO_SOURCE_DIR
// Without a build-time source directory, load_channel_plan is given an empty base.
#define ZENTRIO_SOURCE_DIR ""
#endif

namespace zentrio {

std::optional<ReceiverChoice> parse_receiver_choice(const std::string& text, std::string* error) {
    // Empty text and "usb" both map to a default ReceiverChoice, the USB receiver.
    if (text.empty() || text == "usb") return ReceiverChoice{};
    // "emulator:" with nothing after it falls through to the error.
    if (text.starts_with(kEmulatorPrefix) && text.size() > kEmulatorPrefix.size())
        return ReceiverChoice{true, text.substr(kEmulatorPrefix.size())};
    if (error)
        *error = "Receiver \"" + text + "\": expected \"usb\" or \"emulator:<channel plan>\"";
    return std::nullopt;
}

std::string receiver_choice_text(const std::string& setting) {
    const char* env = std::getenv(kReceiverVariable);
    // An empty variable counts as unset, so the setting wins.
    return env != nullptr && *env != '\0' ? std::string(env) : setting;
}

std::unique_ptr<ReceiverRig> ReceiverRig::create(const ReceiverChoice& choice, LogList& log,
                                                 std::string* error, ReceiverRigOptions options) {
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<ReceiverRig> rig(new ReceiverRig);
    frontend::UsbBackend* usb = nullptr;
    frontend::DriverTiming timing = frontend::real_driver_timing();
    if (choice.emulated) {
        auto plan = std::make_shared<emulator::ChannelPlan>();
        std::string why;
        // On failure no rig is returned, and the loader's reason goes to error when one is wanted.
        if (!emulator::load_channel_plan(choice.plan_path, ZENTRIO_SOURCE_DIR, *plan, &why)) {
            if (error) *error = why;
            return nullptr;
        }
        rig->emulated_ = std::make_unique<emulator::EmulatedReceiver>(
            std::move(plan), emulator::EmulatorTime::real(rig->steady_));
        usb = &rig->emulated_->backend();
        timing = emulator::driver_timing(rig->emulated_->time());
    } else {
        rig->usb_ = frontend::make_libusb_backend();
        // A failed libusb start still gives a working rig whose bus shows no devices.
        if (!rig->usb_) rig->usb_ = std::make_unique<NoUsbBackend>();
        usb = rig->usb_.get();
    }
    // One driver for both: the emulated receiver's chips answer its commands.
    rig->driver_ = std::make_unique<frontend::KiroFrontEnd>(std::move(timing));
    // context_ is declared after usb_, emulated_ and driver_, so it is destroyed before the
    // backend and driver it was given.
    rig->context_ = std::make_unique<frontend::ReceiverContext>(*usb, log, rig->driver_.get());
    rig->context_->sleep_ms = std::move(options.sleep_ms);
    rig->context_->board.firmware_folder = options.firmware_folder;
    return rig;
}

ReceiverRig::~ReceiverRig() {
    endpoint_.reset();  // before the device it reads from
    if (context_ && context_->device) context_->device->close();
}

frontend::FrontEndDriver& ReceiverRig::driver() {
    return *context_->driver;
}

ReceiverStartup ReceiverRig::startup() {
    ReceiverStartup s;
    frontend::ReceiverContext* rx = context_.get();
    s.load_bridge_library = [] { return true; };  // the bridge is built in
    // Each step stores its result in the context, where usb_status and frontend_status are read
    // later.
    s.open_receiver = [rx] { return rx->usb_status = frontend::open_receiver(*rx); };
    s.front_end_exists = [rx] { return rx->front_end != nullptr; };
    s.init_front_end = [rx] { return rx->frontend_status = frontend::init_front_end(*rx); };
    // Dereferences front_end, so it must run only after front_end_exists has returned true.
    s.start_front_end = [rx] {
        rx->front_end->switch_to_standard(frontend::standard::kDvbT2, true);
        rx->wait(1000);
        rx->front_end->read_status(rx->status);
    };
    return s;
}

bool ReceiverRig::device_ready() const {
    const frontend::ReceiverContext& rx = *context_;
    // Needs an open device and a known stream endpoint address.
    return rx.device != nullptr && rx.device->is_open() && rx.stream_endpoint.has_value();
}

BulkInEndpoint* ReceiverRig::new_endpoint() {
    // Reset first, so a failed readiness check leaves no stale endpoint behind.
    endpoint_.reset();
    if (!device_ready()) return nullptr;
    endpoint_ = frontend::make_stream_endpoint(*context_);
    return endpoint_.get();
}

bool ReceiverRig::locked() {
    frontend::ReceiverContext& rx = *context_;
    if (!rx.front_end) return false;
    // Also refreshes rx.status, which callers read afterwards.
    rx.front_end->read_status(rx.status);
    return rx.status.demod_lock == 1;
}

std::optional<frontend::FrontEndStatus> ReceiverRig::read_status() {
    frontend::ReceiverContext& rx = *context_;
    if (!rx.front_end) return std::nullopt;
    rx.front_end->read_status(rx.status);
    return rx.status;
}

void ReceiverRig::sleep_front_end() {
    frontend::ReceiverContext& rx = *context_;
    // Without an open device or a front end there is nothing to put into standby.
    if (!rx.device || !rx.front_end) return;
    frontend::set_rf_path(rx, 0);
    rx.front_end->sleep();
}

void ReceiverRig::watch_notices(std::function<void(bool arrival)> handler) {
    context_->backend->set_notice_handler(
        [handler = std::move(handler)](const frontend::UsbNotice& n) {
            // Any notice kind other than Arrival is reported as a removal.
            handler(n.kind == frontend::UsbNotice::Kind::Arrival);
        });
}

void ReceiverRig::poll_notices() {
    context_->backend->handle_events(0);
}

}  // namespace zentrio
