/*
 * Keeps programs in insertion order; a program number already present keeps its first entry.
 */
#include "analysis/store/program_list.h"

namespace zentrio {

s_program_list* ProgramList::find(uint16_t program_number) const {
    // Linear search, so cost grows with the number of programs.
    for (const auto& e : entries_)
        if (e->program_number == program_number) return e.get();
    return nullptr;
}

s_program_list* ProgramList::insert(std::unique_ptr<s_program_list> entry) {
    if (s_program_list* existing = find(entry->program_number)) return existing;
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}

}  // namespace zentrio
