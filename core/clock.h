#pragma once
// Every tick the analysis uses comes from a Clock handed in, so a file can be
// analysed on stream time and tests can drive time by hand.
#include <atomic>
#include <cstdint>

namespace zentrio {

class Clock {
  public:
    virtual ~Clock() = default;
    // Millisecond tick, wraps like a 32-bit tick counter.
    virtual uint32_t tick_ms() const = 0;
    // Monotonic microsecond counter for transfer timing and pacing.
    virtual int64_t micros() const = 0;
};

// Live acquisition: the system's steady clock.
class SteadyClock final : public Clock {
  public:
    SteadyClock();
    uint32_t tick_ms() const override;
    int64_t micros() const override;

  private:
    int64_t origin_us_;
};

// Tests set and advance time explicitly.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(int64_t start_us = 1'000'000) : us_(start_us) {}
    uint32_t tick_ms() const override { return static_cast<uint32_t>(us_.load() / 1000); }
    int64_t micros() const override { return us_.load(); }
    void set_ms(int64_t ms) { us_.store(ms * 1000); }
    void set_us(int64_t us) { us_.store(us); }
    void advance_ms(int64_t ms) { us_.fetch_add(ms * 1000); }
    void advance_us(int64_t us) { us_.fetch_add(us); }

  private:
    std::atomic<int64_t> us_;
};

}  // namespace zentrio
