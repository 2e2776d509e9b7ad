#include "core/bus_fault_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace zentrio {
namespace {

// The handler reads the ranges while other threads add and drop them:
// fixed slots of lock-free atomics, which a signal handler may touch.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};  // 0 while the slot is being filled or emptied
    std::atomic<int> prot{0};
    std::atomic<uint64_t> faults{0};
};
constexpr size_t kSlots = 16;
std::array<Slot, kSlots> g_slots;
struct sigaction g_previous {};
uintptr_t g_page = 4096;
std::once_flag g_installed;

// The disposition that was there before ours, for faults that are not ours.
void pass_on(int sig, siginfo_t* info, void* context) {
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // The default action: the fault repeats on return and ends the process.
    signal(sig, SIG_DFL);
}

void on_bus_fault(int sig, siginfo_t* info, void* context) {
    const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
    if (info->si_code == BUS_ADRERR) {
        for (Slot& s : g_slots) {
            const uintptr_t end = s.end.load(std::memory_order_acquire);
            if (addr >= end || addr < s.begin.load(std::memory_order_relaxed)) continue;
            const int saved = errno;
            void* page = reinterpret_cast<void*>(addr & ~(g_page - 1));
            const void* p = mmap(page, g_page, s.prot.load(std::memory_order_relaxed),
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            errno = saved;
            if (p == MAP_FAILED) break;
            s.faults.fetch_add(1, std::memory_order_relaxed);
            return;  // the access is made again, on the zeros
        }
    }
    pass_on(sig, info, context);
}

void install() {
    g_page = uintptr_t(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = on_bus_fault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previous);
}

}  // namespace

BusFaultGuard::BusFaultGuard(void* begin, size_t size, int prot) {
    std::call_once(g_installed, install);
    for (size_t i = 0; i < kSlots; ++i) {
        Slot& s = g_slots[i];
        bool expected = false;
        if (!s.taken.compare_exchange_strong(expected, true)) continue;
        s.faults.store(0, std::memory_order_relaxed);
        s.prot.store(prot, std::memory_order_relaxed);
        s.begin.store(reinterpret_cast<uintptr_t>(begin), std::memory_order_relaxed);
        s.end.store(reinterpret_cast<uintptr_t>(begin) + size, std::memory_order_release);
        slot_ = int(i);
        return;
    }
}

BusFaultGuard::~BusFaultGuard() {
    if (slot_ < 0) return;
    Slot& s = g_slots[size_t(slot_)];
    s.end.store(0, std::memory_order_release);
    s.taken.store(false, std::memory_order_release);
}

uint64_t BusFaultGuard::faults() const {
    return slot_ < 0 ? 0 : g_slots[size_t(slot_)].faults.load(std::memory_order_relaxed);
}

}  // namespace zentrio
