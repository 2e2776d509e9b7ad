#include "analysis/store/ts_store.h"

#include <cstdlib>
#include <new>

namespace zentrio {

void TsStore::FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

// calloc hands out zero pages lazily: 504 MiB cost memory only once written.
TsStore::TsStore(size_t size) : data_(static_cast<uint8_t*>(std::calloc(size, 1))), size_(size) {
    if (!data_) throw std::bad_alloc();
}

}  // namespace zentrio
