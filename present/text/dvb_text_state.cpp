/*
 * Locked accessors of DvbTextState: each takes mutex_, the same lock DecodeDvbText holds, and the
 * getters return copies.
 */
#include "present/text/dvb_text_state.h"

namespace zentrio {

void DvbTextState::set_last_language_code(std::string_view code) {
    std::lock_guard lock(mutex_);
    last_language_code_.assign(code);
}

std::string DvbTextState::last_language_code() const {
    std::lock_guard lock(mutex_);
    return last_language_code_;
}

std::string DvbTextState::current_charset() const {
    std::lock_guard lock(mutex_);
    return current_charset_;
}

}  // namespace zentrio
