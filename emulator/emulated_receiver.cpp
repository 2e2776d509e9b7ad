/*
 * Builds the emulated receiver. The device and the signal model share one recursive mutex. The
 * chips are wired to the model and attached to the device's I2C bus, and the model feeds the
 * device's stream. At construction the device is plugged into the object's own emulated USB
 * backend.
 */
#include "emulator/emulated_receiver.h"

namespace zentrio::emulator {

EmulatedReceiver::EmulatedReceiver(std::shared_ptr<const ChannelPlan> plan, EmulatorTime time,
                                   EmulatedReceiverOptions options)
    : plan_(std::move(plan)),
      time_(std::move(time)),
      options_(std::move(options)),
      mutex_(std::make_shared<std::recursive_mutex>()) {
    // The device is created before the model so the model can check attachment through it.
    device_ = std::make_shared<KiroDevice>(time_, mutex_, options_.kiro);
    model_ = std::make_unique<DemodModel>(plan_, time_, mutex_);
    model_->set_device(device_.get());
    const ChipOptions& c = options_.chips;
    ter_tuner_ = std::make_shared<TerTunerChip>(*model_);
    sat_tuner_ = std::make_shared<SatTunerChip>();
    lnb_ = std::make_shared<LnbChip>(c.lnb_fault);
    demod_chip_ =
        std::make_shared<DemodChip>(*model_, *ter_tuner_, *sat_tuner_, *lnb_, c.identity, c.faults);
    // 7-bit addresses of the board's chips (0xC8, 0xC0, 0xC6, 0x10).
    I2cBus& bus = device_->bus();
    bus.set_gate(demod_chip_.get());
    // Each chip can be left off through ChipOptions, leaving its address unanswered.
    if (c.demodulator) bus.attach(0xC8 >> 1, demod_chip_, false);
    if (c.ter_tuner) bus.attach(0xC0 >> 1, ter_tuner_, true);
    if (c.sat_tuner) bus.attach(0xC6 >> 1, sat_tuner_, false);
    if (c.lnb) bus.attach(0x10 >> 1, lnb_, false);
    device_->set_ts_source(model_.get());
    plug();
}

EmulatedReceiver::~EmulatedReceiver() {
    // The device is shared and can outlive this object, so it is cut off from the model before
    // model_ is destroyed.
    device_->set_ts_source(nullptr);
}

void EmulatedReceiver::plug() {
    if (port_ > 0) return;
    port_ = backend_.plug(kiro_device_spec(options_.friendly_name), device_);
}

void EmulatedReceiver::unplug() {
    if (port_ <= 0) return;
    backend_.unplug(port_);
    port_ = 0;
    // The device is detached from the backend first, then the model and chips enter their
    // power-lost state, so a replug starts with nothing tuned.
    model_->power_lost();
    demod_chip_->power_lost();
    ter_tuner_->power_lost();
}

}  // namespace zentrio::emulator
