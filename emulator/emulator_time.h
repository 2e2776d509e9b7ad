#pragma once
// Time as the emulated receiver sees it: a clock to read and a way to let
// time pass. Real time by default; tests pass a manual clock whose sleep
// advances it.
#include <cstdint>
#include <functional>

#include "core/clock.h"
#include "frontend/driver/chip_link.h"

namespace zentrio::emulator {

struct EmulatorTime {
    Clock* clock = nullptr;
    std::function<void(int64_t us)> sleep_us;

    int64_t now_us() const { return clock->micros(); }
    void sleep(int64_t us) const { sleep_us(us); }

    // A steady clock (kept by the caller) and real sleeps.
    static EmulatorTime real(Clock& steady);
    // A manual clock that sleeping advances.
    static EmulatorTime manual(ManualClock& clock);
};

// The front-end driver's time on the emulator's clock.
frontend::DriverTiming driver_timing(const EmulatorTime& time);

}  // namespace zentrio::emulator
