#pragma once
// A word threads sleep on instead of polling: a waiter notes the word,
// checks its own condition, and sleeps until the word changes or a timeout
// passes; whoever makes the condition true rings it. Ringing when nobody
// waits costs two atomic operations and no system call.
#include <atomic>
#include <cstdint>

namespace zentrio {

class WakeWord {
  public:
    // Read before checking the condition; pass it to wait().
    uint32_t seen() const { return value_.load(std::memory_order_seq_cst); }
    // Wakes every waiter (a no-op when none sleeps).
    void ring();
    // Sleeps while the word still reads `seen`, at most timeout_us. Returns
    // at once when it was rung since `seen` was read.
    void wait(uint32_t seen, int64_t timeout_us);
    // Whether a thread is in wait(): a ringer may skip the ring otherwise.
    bool has_waiters() const { return waiters_.load(std::memory_order_seq_cst) > 0; }

  private:
    std::atomic<uint32_t> value_{0};
    std::atomic<uint32_t> waiters_{0};
};

}  // namespace zentrio
