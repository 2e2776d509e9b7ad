#include "emulator/emulated_receiver.h"

namespace zentrio::emulator {

EmulatedReceiver::EmulatedReceiver(std::shared_ptr<const ChannelPlan> plan, EmulatorTime time,
                                   EmulatedReceiverOptions options)
    : plan_(std::move(plan)),
      time_(std::move(time)),
      options_(std::move(options)),
      mutex_(std::make_shared<std::recursive_mutex>()) {
    device_ = std::make_shared<KiroDevice>(time_, mutex_, options_.kiro);
    demod_ = std::make_unique<DemodModel>(plan_, *device_, time_, mutex_, options_.demod);
    device_->set_ts_source(demod_.get());
    plug();
}

EmulatedReceiver::~EmulatedReceiver() { device_->set_ts_source(nullptr); }

void EmulatedReceiver::plug() {
    if (port_ > 0) return;
    port_ = backend_.plug(kiro_device_spec(options_.friendly_name), device_);
}

void EmulatedReceiver::unplug() {
    if (port_ <= 0) return;
    backend_.unplug(port_);
    port_ = 0;
    demod_->power_lost();
}

}  // namespace zentrio::emulator
