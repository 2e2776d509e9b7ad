#include "cli/page_prefetch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zentrio::cli {
namespace {
constexpr size_t kChunk = 1u << 20;  // per system call
// The wait's bound only covers a missed ring.
constexpr int64_t kWaitUs = 100'000;

size_t page_size() {
    static const auto page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}
}  // namespace

PagePrefetch::PagePrefetch(const uint8_t* view, size_t size, size_t lead)
    : view_(view), size_(size), lead_(std::max(lead, 2 * page_size())) {
    start("zentrio-prefetch");
}

PagePrefetch::~PagePrefetch() {
    terminate();
    wake_.ring();
    wait_for();
}

void PagePrefetch::reached(size_t offset) {
    reached_.store(offset, std::memory_order_seq_cst);
    if (offset >= wake_at_.load(std::memory_order_seq_cst)) wake_.ring();
}

void PagePrefetch::execute() {
    const size_t page = page_size();
    size_t done = 0;
    while (!terminated() && done < size_) {
        const uint32_t seen = wake_.seen();
        const size_t reached = reached_.load(std::memory_order_seq_cst);
        // Whole pages only, and none the reader has passed: it faulted them itself.
        done = std::max(done, reached / page * page);
        const size_t limit = std::min(size_, (reached + lead_) / page * page);
        if (done >= limit) {
            // Woken when the reader is half the lead behind.
            wake_at_.store(done - lead_ / 2, std::memory_order_seq_cst);
            if (reached_.load(std::memory_order_seq_cst) == reached) wake_.wait(seen, kWaitUs);
            continue;
        }
        const size_t n = std::min(kChunk, limit - done);
        if (madvise(const_cast<uint8_t*>(view_) + done, n, MADV_POPULATE_READ) != 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += n;
        done_.store(done, std::memory_order_release);
    }
}

}  // namespace zentrio::cli
