#include "analysis/store/store_file_append.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace zentrio {
namespace {

uintptr_t page_size() {
    static const auto size = uintptr_t(sysconf(_SC_PAGESIZE));
    return size;
}

// Maps the file's pages over [begin, end) of the store; false when they
// could not be, the range then holding fresh anonymous memory again.
bool map_pages(uint8_t* begin, uint8_t* end, int fd, int64_t offset) {
    const size_t length = size_t(end - begin);
    // Writable, as the rest of the store: a later generation's copy into
    // these pages breaks the sharing, never the file. Populated for reading
    // only, since populating a writable private mapping copies every page.
    void* p =
        mmap(begin, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, off_t(offset));
    if (p != MAP_FAILED) {
        (void)madvise(begin, length, MADV_POPULATE_READ);  // fewer faults; best effort
        return true;
    }
    // A failed fixed mapping may have unmapped the range already.
    (void)mmap(begin, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
               0);
    return false;
}

// Moves the page-table entries of the pages at `from` to [begin, end) of
// the store: the pages are neither copied nor looked up in the file again.
// The range at `from` stays mapped (it reads the file again if touched),
// so nothing else is placed there while its owner still holds it. False
// when they could not be moved or made writable.
bool move_pages(uint8_t* begin, uint8_t* end, const uint8_t* from) {
    const size_t length = size_t(end - begin);
    void* p = mremap(const_cast<uint8_t*>(from), length, length,
                     MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, begin);
    if (p == MAP_FAILED) return false;
    // Writable, as the rest of the store: a later generation's copy into
    // these pages breaks the sharing, never the file.
    return mprotect(begin, length, PROT_READ | PROT_WRITE) == 0;
}

}  // namespace

bool store_place_file(TsStore& s, int fd, size_t size) {
    if (fd < 0 || size == 0 || size > size_t(kSoftWrap) || s.write_pos != 0) return false;
    s.guard_file_pages();
    void* p = mmap(s.data(), size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
    if (p != MAP_FAILED) return true;
    // A failed fixed mapping may have unmapped the range already.
    (void)mmap(s.data(), size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
               0);
    return false;
}

void store_append_file(TsStore& s, const uint8_t* data, int32_t length, int fd, int64_t offset,
                       bool movable) {
    if (length <= 0) return;
    // The same bound as store_append: nothing is written past the store's end.
    if (size_t(s.write_pos) + size_t(length) > s.size()) return;
    s.claim(s.write_pos + length);
    uint8_t* to = s.data() + s.write_pos;
    if (data == to) {  // placed there already
        s.write_pos += length;
        return;
    }
    if (data >= s.data() && data < s.data() + s.size()) {
        // From the placed file further on (bytes were skipped before it):
        // the ranges may overlap, and the pages are the store's own.
        std::memmove(to, data, size_t(length));
        s.write_pos += length;
        return;
    }
    const uintptr_t page = page_size();
    const auto at = uintptr_t(to);
    const uintptr_t first = (at + page - 1) / page * page;
    const uintptr_t last = (at + uintptr_t(length)) / page * page;
    // The store is page-aligned, so the file's page boundaries fall on the
    // store's only when offset and write_pos agree modulo the page size.
    const bool congruent = fd >= 0 && offset >= 0 && (at - uintptr_t(offset)) % page == 0;
    if (congruent && last > first) s.guard_file_pages();
    auto* first_page = reinterpret_cast<uint8_t*>(first);
    auto* last_page = reinterpret_cast<uint8_t*>(last);
    // What could not be moved (or was moved but left read-only) is mapped over.
    if (congruent && last > first &&
        ((movable && uintptr_t(data + (first - at)) % page == 0 &&
          move_pages(first_page, last_page, data + (first - at))) ||
         map_pages(first_page, last_page, fd, offset + int64_t(first - at)))) {
        std::memcpy(to, data, size_t(first_page - to));
        const size_t tail = size_t(at + uintptr_t(length) - last);
        std::memcpy(reinterpret_cast<uint8_t*>(last), data + (last - at), tail);
    } else {
        std::memcpy(to, data, size_t(length));
    }
    s.write_pos += length;
}

}  // namespace zentrio
