#pragma once
// UTF-8 is the text form inside the program; UTF-16 appears only at file
// formats that require it. Invalid sequences become U+FFFD.
#include <cstdint>
#include <string>
#include <string_view>

namespace zentrio {

std::u16string utf8_to_utf16(std::string_view s);
std::string utf16_to_utf8(std::u16string_view s);
void append_utf8(std::string& out, char32_t cp);
// Text from outside (a file name, a device string) made valid: each byte
// that begins no valid sequence becomes U+FFFD.
std::string valid_utf8(std::string_view s);
// ISO 8859-1 bytes (country and language codes) as UTF-8.
std::string latin1_to_utf8(std::string_view s);

}  // namespace zentrio
