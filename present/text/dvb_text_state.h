#pragma once
// What DVB text decoding remembers between calls: the character set used
// last and the ISO 639 language code seen last. Both decide how a later string
// without a table selector is read, whichever service or table it belongs to.
// Shared by the decoding thread and the main thread, so every access locks.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "present/text/charset_converter.h"

namespace zentrio {

class DvbTextState;
std::string DecodeDvbText(const uint8_t* bytes, size_t length, bool follow_language,
                          DvbTextState& state);

class DvbTextState {
  public:
    DvbTextState() = default;
    DvbTextState(const DvbTextState&) = delete;
    DvbTextState& operator=(const DvbTextState&) = delete;

    // The three-letter code of the descriptor being dissected (short and
    // extended event, component, multilingual network name, AIT application
    // name), as text. Compared without regard to ASCII case.
    void set_last_language_code(std::string_view code);
    std::string last_language_code() const;
    // The iconv name of the character set used last; empty until the first
    // conversion that names one.
    std::string current_charset() const;

  private:
    friend std::string DecodeDvbText(const uint8_t*, size_t, bool, DvbTextState&);

    mutable std::mutex mutex_;
    std::string current_charset_;
    std::string last_language_code_;
    CharsetConverter converter_;
};

}  // namespace zentrio
