#pragma once
// The file feeder's append: a run of a mapped file goes into the store as
// the file's own pages (placed there before it was read, or moved or mapped
// there), so its bytes are neither copied nor preceded by the kernel
// zeroing fresh store pages. Only whole pages can be moved or mapped: the
// partial pages at either end, and a run whose offset is not page-congruent
// with write_pos, are copied.
#include <cstdint>

#include "analysis/store/ts_store.h"

namespace zentrio {

// A file that the first generation holds whole is mapped at the store's
// start before it is read, so that its input reads it there and its blocks
// land where they lie: one mapping of the file, its pages faulted once.
// False when the file is larger or the store already holds bytes.
bool store_place_file(TsStore& store, int fd, size_t size);

// As store_append, for `length` bytes at `data` that are the bytes of the
// file `fd` from `offset` on (-1 for fd: copied like store_append).
// `movable`: `data` lies in a private mapping of that file whose owner
// gives up its whole pages here and never reads them through it again;
// they are then moved into the store (their page-table entries, so the
// pages it has already faulted in are not looked up again) rather than
// mapped a second time. Bytes that lie in the store already (a placed
// file) stay where they are, or are moved down within it.
void store_append_file(TsStore& store, const uint8_t* data, int32_t length, int fd, int64_t offset,
                       bool movable = false);

}  // namespace zentrio
