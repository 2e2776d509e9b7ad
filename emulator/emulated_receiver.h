#pragma once
// The virtual KIRO receiver as one object: its USB controller, its
// demodulator model and the emulated USB bus it is plugged into. Plug and
// unplug it through this API; other emulated devices may share the bus.
#include <memory>
#include <mutex>
#include <string>

#include "emulator/channel_plan.h"
#include "emulator/demod_model.h"
#include "emulator/emulated_usb.h"
#include "emulator/emulator_time.h"
#include "emulator/kiro_device.h"

namespace zentrio::emulator {

struct EmulatedReceiverOptions {
    KiroOptions kiro;
    DemodOptions demod;
    std::string friendly_name = "KIRO DVB-T2/T/C/S2 USB Receiver";
};

class EmulatedReceiver {
public:
    EmulatedReceiver(std::shared_ptr<const ChannelPlan> plan, EmulatorTime time,
                     EmulatedReceiverOptions options = {});
    ~EmulatedReceiver();
    EmulatedReceiver(const EmulatedReceiver&) = delete;
    EmulatedReceiver& operator=(const EmulatedReceiver&) = delete;

    EmulatedUsbBackend& backend() { return backend_; }
    DemodModel& driver() { return *demod_; }
    KiroDevice& device() { return *device_; }
    const ChannelPlan& plan() const { return *plan_; }
    const EmulatorTime& time() const { return time_; }

    // Plugs the receiver into the bus (no effect when plugged).
    void plug();
    void unplug();
    bool plugged() const { return port_ > 0; }

private:
    std::shared_ptr<const ChannelPlan> plan_;
    EmulatorTime time_;
    EmulatedReceiverOptions options_;
    std::shared_ptr<std::recursive_mutex> mutex_;
    std::shared_ptr<KiroDevice> device_;
    std::unique_ptr<DemodModel> demod_;
    EmulatedUsbBackend backend_;
    int port_ = 0;
};

}  // namespace zentrio::emulator
