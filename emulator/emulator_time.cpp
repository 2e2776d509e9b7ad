#include "emulator/emulator_time.h"

#include <chrono>
#include <thread>

namespace zentrio::emulator {

EmulatorTime EmulatorTime::real() {
    static SteadyClock steady;  // stateless apart from its origin; read-only after start
    return {&steady, [](int64_t us) {
                if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
            }};
}

EmulatorTime EmulatorTime::manual(ManualClock& clock) {
    return {&clock, [&clock](int64_t us) {
                if (us > 0) clock.advance_us(us);
            }};
}

}  // namespace zentrio::emulator
