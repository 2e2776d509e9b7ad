#include "analysis/store/ts_store.h"

#include <sys/mman.h>

#include <new>
#include <thread>

namespace zentrio {

void TsStore::Unmap::operator()(uint8_t* p) const {
    munmap(p, size);
}

namespace {
uint8_t* map_store(size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Large pages: appending 500 MiB would otherwise fault in 128,000 small ones.
    (void)madvise(p, size, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(p);
}
}  // namespace

// Anonymous memory comes zero-filled and costs nothing until written.
TsStore::TsStore(size_t size) : data_(map_store(size), Unmap{size}), size_(size) {}

StoreView TsStore::view() const {
    for (;;) {
        const uint32_t before = version.load(std::memory_order_acquire);
        if (before & 1) {  // a wrap or a reset is being made
            std::this_thread::yield();
            continue;
        }
        // Acquire loads rather than a fence: the bytes below valid_end are
        // seen as the writer left them, in a way thread checkers follow too.
        StoreView v;
        v.resets = resets.load(std::memory_order_acquire);
        v.generation = store_generation.load(std::memory_order_acquire);
        v.valid_end = valid_end.load(std::memory_order_acquire);
        v.prev_generation_end = prev_generation_end.load(std::memory_order_acquire);
        v.written = written.load(std::memory_order_acquire);
        if (version.load(std::memory_order_relaxed) == before) return v;
    }
}

void TsStore::begin_change() {
    version.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void TsStore::end_change() {
    version.fetch_add(1, std::memory_order_release);
}

void TsStore::claim(int32_t end) {
    written.store(end, std::memory_order_relaxed);
    // The claim is seen before any of the bytes it announces.
    std::atomic_thread_fence(std::memory_order_release);
}

void TsStore::guard_file_pages() {
    if (!file_guard_)
        file_guard_ = std::make_unique<BusFaultGuard>(data(), size_, PROT_READ | PROT_WRITE);
}

}  // namespace zentrio
