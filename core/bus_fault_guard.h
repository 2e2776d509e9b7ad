#pragma once
// A file mapped into memory faults with SIGBUS where another program has
// cut the file short under the mapping. Inside a guarded range the faulting
// page is replaced by a page of zeros and the fault is counted, so the
// reader can end with an error instead of the process dying. Faults
// elsewhere go on to the handler that was there before.
#include <cstddef>
#include <cstdint>

namespace zentrio {

class BusFaultGuard {
  public:
    // Guards [begin, begin + size), whose pages are mapped with `prot`
    // (PROT_* flags), until the guard is destroyed.
    BusFaultGuard(void* begin, size_t size, int prot);
    ~BusFaultGuard();
    BusFaultGuard(const BusFaultGuard&) = delete;
    BusFaultGuard& operator=(const BusFaultGuard&) = delete;

    // Pages of the range that were found cut away and replaced by zeros.
    uint64_t faults() const;
    // False when every slot was taken: the range is then not guarded.
    bool active() const { return slot_ >= 0; }

  private:
    int slot_ = -1;
};

}  // namespace zentrio
