/*
 * Makes the two kinds of emulator time and adapts one to the driver's millisecond timing; in both
 * kinds a zero or negative sleep does nothing.
 */
#include "emulator/emulator_time.h"

#include <chrono>
#include <thread>

namespace zentrio::emulator {

EmulatorTime EmulatorTime::real(Clock& steady) {
    return {&steady, [](int64_t us) {
                if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
            }};
}

EmulatorTime EmulatorTime::manual(ManualClock& clock) {
    return {&clock, [&clock](int64_t us) {
                if (us > 0) clock.advance_us(us);
            }};
}

frontend::DriverTiming driver_timing(const EmulatorTime& time) {
    // Integer division truncates, so 1999 us reads as 1 ms, while a driver sleep of 3 ms asks the
    // emulator for 3000 us.
    return {[time] { return time.now_us() / 1000; },
            [time](int ms) { time.sleep(int64_t(ms) * 1000); }};
}

}  // namespace zentrio::emulator
