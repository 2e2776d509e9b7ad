/*
 * Test rig pairing an emulated KIRO receiver and its USB backend with the real front-end driver
 * and receiver context, all driven by one manual clock. The emulator time and the driver's timing
 * both come from that clock, so every recorded wait moves emulated time forward by exactly that
 * many milliseconds. Tests read `waits` to check the driver's wait sequence and use `receiver` to
 * plug, unplug or inspect the emulated chips.
 */
#pragma once
// A receiver context with the front-end driver over an emulated USB bus,
// whose waits are recorded instead of slept.
#include <memory>
#include <string>
#include <vector>

#include "core/log_list.h"
#include "emulator/emulated_receiver.h"
#include "frontend/driver/kiro_front_end.h"
#include "frontend/usb/receiver.h"

namespace zentrio::test {

// Builds a one-channel DVB-T2 plan from in-memory text whose only stream is a test file under
// ZENTRIO_STREAMS_DIR; the parse error text is not looked at.
inline std::shared_ptr<emulator::ChannelPlan> small_plan() {
    const std::string text = std::string("[T2]\nStandard=DVB-T2\nFrequency=474166\nBandwidth=8\n") +
                             "Stream=" + ZENTRIO_STREAMS_DIR + "/tsduck/test-026.ts\n";
    auto plan = std::make_shared<emulator::ChannelPlan>();
    std::string error;
    emulator::parse_channel_plan({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                 "test", "", "", *plan, &error);
    return plan;
}

struct EmulatedRig {
    explicit EmulatedRig(emulator::EmulatedReceiverOptions options = {}, bool plugged = true)
        : time(emulator::EmulatorTime::manual(clock)),
          receiver(small_plan(), time, std::move(options)),
          driver(emulator::driver_timing(time)),
          rx(receiver.backend(), log, &driver) {
        // Unplugging here, then handling events once with a zero argument, lets a test start from
        // a bus with no receiver on it.
        if (!plugged) receiver.unplug();
        receiver.backend().handle_events(0);
        // The hook is installed after the members are built, so only waits made once the
        // constructor has finished land in `waits`.
        rx.sleep_ms = [this](int ms) {
            waits.push_back(ms);
            clock.advance_ms(ms);
        };
    }
    // Members are built in declaration order, which the constructor relies on: the clock exists
    // before `time` reads it, and the receiver, driver and log all exist before `rx` takes them.
    ManualClock clock;
    emulator::EmulatorTime time;
    emulator::EmulatedReceiver receiver;
    frontend::KiroFrontEnd driver;
    LogList log;
    frontend::ReceiverContext rx;
    std::vector<int> waits;
};

}  // namespace zentrio::test
