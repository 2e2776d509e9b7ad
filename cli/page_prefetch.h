#pragma once
// Maps a file mapping's pages ahead of its reader, on a thread of its own:
// the reader then finds them in its page tables instead of faulting on
// each, and the kernel's share of reading a large file runs beside the
// analysis rather than in its way. It keeps at most `lead` bytes ahead of
// the reader, so a file that is not in the page cache yet is read ahead by
// as much and no more. Best effort: where the kernel cannot populate pages
// (an old kernel, a file cut short) it stops and the reader faults them in.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/wake_word.h"
#include "core/worker_thread.h"

namespace zentrio::cli {

class PagePrefetch final : public WorkerThread {
  public:
    static constexpr size_t kDefaultLead = 32u << 20;

    // `view` is page-aligned and stays mapped until this is destroyed.
    PagePrefetch(const uint8_t* view, size_t size, size_t lead = kDefaultLead);
    ~PagePrefetch() override;

    // The reader has come to `offset`: pages up to offset + lead may be mapped.
    void reached(size_t offset);
    // The end of what is mapped so far.
    size_t populated() const { return done_.load(std::memory_order_acquire); }

  protected:
    void execute() override;

  private:
    const uint8_t* view_;
    size_t size_;
    size_t lead_;
    std::atomic<size_t> reached_{0};
    std::atomic<size_t> done_{0};
    // The reader rings once it passes this: the thread waits for it.
    std::atomic<size_t> wake_at_{0};
    WakeWord wake_;
};

}  // namespace zentrio::cli
