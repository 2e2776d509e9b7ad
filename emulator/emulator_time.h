#pragma once
// Time as the emulated receiver sees it: a clock to read and a way to let
// time pass. Real time by default; tests pass a manual clock whose sleep
// advances it.
#include <cstdint>
#include <functional>

#include "core/clock.h"

namespace zentrio::emulator {

struct EmulatorTime {
    Clock* clock = nullptr;
    std::function<void(int64_t us)> sleep_us;

    int64_t now_us() const { return clock->micros(); }
    void sleep(int64_t us) const { sleep_us(us); }

    // The steady clock of the process and real sleeps.
    static EmulatorTime real();
    // A manual clock that sleeping advances.
    static EmulatorTime manual(ManualClock& clock);
};

}  // namespace zentrio::emulator
