#pragma once
// A name table is a sorted list of code ranges, each with one constant text.
// Tables are checked at compile time to cover their whole code range without
// gaps or overlaps, so a lookup inside the range always finds a text.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zentrio {

struct NameRange {
    uint32_t first;
    uint32_t last;
    const char* text;
};

// True when the ranges run from 0 to `max_code` in order, each starting right
// after the previous one ends.
constexpr bool CoversRange(std::span<const NameRange> table, uint32_t max_code) {
    uint32_t next = 0;
    for (const NameRange& r : table) {
        if (r.first != next || r.last < r.first || r.text == nullptr) return false;
        if (r.last == max_code) return &r == &table.back();
        next = r.last + 1;
    }
    return false;
}

// Binary search over a covering table; codes beyond it give `outside`.
constexpr const char* LookupName(std::span<const NameRange> table, uint32_t code,
                                 const char* outside = "") {
    size_t lo = 0;
    size_t hi = table.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (code < table[mid].first) {
            hi = mid;
        } else if (code > table[mid].last) {
            lo = mid + 1;
        } else {
            return table[mid].text;
        }
    }
    return outside;
}

}  // namespace zentrio
