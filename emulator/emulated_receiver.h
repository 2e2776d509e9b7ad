#pragma once
// The virtual KIRO receiver as one object: its USB controller, the
// front-end chips on its I2C bus with the signal model behind them, and the
// emulated USB bus it is plugged into. A program reaches the chips only
// through the bus, with the front-end driver, as on the real board. Plug and
// unplug it through this API; other emulated devices may share the bus.
#include <memory>
#include <mutex>
#include <string>

#include "emulator/channel_plan.h"
#include "emulator/demod_model.h"
#include "emulator/emulated_usb.h"
#include "emulator/emulator_time.h"
#include "emulator/kiro_chips.h"
#include "emulator/kiro_device.h"

namespace zentrio::emulator {

// The front-end chips on the board's I2C bus.
struct ChipOptions {
    bool demodulator = true;
    bool ter_tuner = true;
    bool sat_tuner = true;
    bool lnb = true;
    bool lnb_fault = false;
    DemodIdentity identity;
    DemodFaults faults;
};

struct EmulatedReceiverOptions {
    KiroOptions kiro;
    ChipOptions chips;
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
    // The signal behind the chips, for tests and the emulator's own view.
    DemodModel& model() { return *model_; }
    DemodChip& demod_chip() { return *demod_chip_; }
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
    std::unique_ptr<DemodModel> model_;
    std::shared_ptr<TerTunerChip> ter_tuner_;
    std::shared_ptr<SatTunerChip> sat_tuner_;
    std::shared_ptr<LnbChip> lnb_;
    std::shared_ptr<DemodChip> demod_chip_;
    EmulatedUsbBackend backend_;
    int port_ = 0;
};

}  // namespace zentrio::emulator
