#pragma once
// Text fields of DVB service information (EN 300 468 annex A): the first byte
// may select a character table; the result is UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

#include "present/text/dvb_text_state.h"
#include "present/text/dvb_time.h"

namespace zentrio {

// `length` is the field's byte count (0 to 255). `follow_language` picks the
// rule for strings without a selector: true for service, provider and event
// names, event texts and extended event items (the last language code may
// choose the character set); false for component texts, network names and
// application names (always ISO-8859-1). Never fails: unknown bytes shorten the
// text. Reads `state` and may change its current character set.
std::string DecodeDvbText(const uint8_t* bytes, size_t length, bool follow_language,
                          DvbTextState& state);

}  // namespace zentrio
