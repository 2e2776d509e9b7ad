#include "core/clock.h"

#include <chrono>

namespace zentrio {
namespace {
int64_t steady_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// The origin keeps tick 0 reserved: records use 0 as "not yet".
SteadyClock::SteadyClock() : origin_us_(steady_us() - 1'000'000) {}

uint32_t SteadyClock::tick_ms() const {
    return static_cast<uint32_t>((steady_us() - origin_us_) / 1000);
}

int64_t SteadyClock::micros() const {
    return steady_us() - origin_us_;
}

}  // namespace zentrio
