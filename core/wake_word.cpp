#include "core/wake_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace zentrio {
namespace {

// The futex word is the atomic's own 32 bits.
uint32_t* word(std::atomic<uint32_t>& a) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return reinterpret_cast<uint32_t*>(&a);
}

}  // namespace

void WakeWord::ring() {
    value_.fetch_add(1, std::memory_order_seq_cst);
    if (waiters_.load(std::memory_order_seq_cst) == 0) return;
    (void)syscall(SYS_futex, word(value_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void WakeWord::wait(uint32_t seen, int64_t timeout_us) {
    if (timeout_us <= 0) return;
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    // A ring after `seen` was read changed the word: the kernel then
    // returns at once instead of sleeping.
    if (value_.load(std::memory_order_seq_cst) == seen) {
        const timespec timeout{time_t(timeout_us / 1'000'000), long(timeout_us % 1'000'000) * 1000};
        (void)syscall(SYS_futex, word(value_), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
    }
    waiters_.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace zentrio
