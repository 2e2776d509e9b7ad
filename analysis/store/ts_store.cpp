#include "analysis/store/ts_store.h"

#include <sys/mman.h>

#include <new>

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

void TsStore::guard_file_pages() {
    if (!file_guard_)
        file_guard_ = std::make_unique<BusFaultGuard>(data(), size_, PROT_READ | PROT_WRITE);
}

}  // namespace zentrio
