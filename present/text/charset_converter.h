#pragma once
// Byte strings to UTF-16 through iconv. A descriptor is opened once per
// character set and kept for the converter's life (opening one costs far more
// than a short conversion). Not thread-safe: iconv descriptors carry state, so
// the owner serialises calls.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zentrio {

class CharsetConverter {
  public:
    // What happens at a byte sequence the character set does not define.
    enum class OnInvalid {
        Stop,           // the result ends before it
        KeepByteValue,  // the byte becomes the code point of the same value
    };

    CharsetConverter() = default;
    ~CharsetConverter();
    CharsetConverter(const CharsetConverter&) = delete;
    CharsetConverter& operator=(const CharsetConverter&) = delete;

    // Appends the conversion of `bytes` from `charset` to `out`, at most
    // `max_units` UTF-16 code units (the rest is dropped). Returns false, with
    // nothing appended, when iconv does not know `charset`.
    bool to_utf16(std::string_view charset, const uint8_t* bytes, size_t length,
                  OnInvalid on_invalid, size_t max_units, std::u16string& out);

  private:
    iconv_t descriptor(std::string_view charset);

    // Unknown names are remembered as (iconv_t)-1 so they are not retried.
    std::map<std::string, iconv_t, std::less<>> descriptors_;
};

}  // namespace zentrio
