#pragma once
// The text of a section's hex dump and where each byte sits in it: per line
// a four-digit hex offset, the bytes as two hex digits and a blank each, and
// their ASCII (a dot for anything not printable). No UI here; the hex pane
// shows the text and maps clicks back through ByteAt.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zentrio {

class HexLayout {
  public:
    explicit HexLayout(size_t bytes_per_line);

    size_t bytes_per_line() const { return per_line_; }
    // Characters of one full line.
    size_t line_width() const { return AsciiStart() + per_line_; }
    // Every line, each ended by '\n' but the last.
    std::string Text(std::span<const uint8_t> bytes) const;

    size_t LineOf(size_t byte) const { return byte / per_line_; }
    // Column of the byte's first hex digit, and of its ASCII character.
    size_t HexColumn(size_t byte) const { return kOffsetWidth + 3 * (byte % per_line_); }
    size_t AsciiColumn(size_t byte) const { return AsciiStart() + byte % per_line_; }
    // The byte shown at (line, column) of a dump of `size` bytes: on its two
    // hex digits (or the blank after them) or on its ASCII character.
    std::optional<size_t> ByteAt(size_t line, size_t column, size_t size) const;

    // "47 00 B0" for copying.
    static std::string HexString(std::span<const uint8_t> bytes);

  private:
    static constexpr size_t kOffsetWidth = 6;  // "0000  "
    size_t AsciiStart() const { return kOffsetWidth + 3 * per_line_ + 1; }

    size_t per_line_;
};

// The hex pane's header: where the section began and how long it is, then
// the highlighted range (in the dump's hex offsets) unless it is the whole
// section. "Section at packet 12, file offset 2256 (0x8D0), 25 bytes;
// selected 0003 to 0004 (2 bytes)". packet and file_offset are -1 when not known.
// A field that has no line of its own is named after the range.
std::string HexHeader(int64_t packet, int64_t file_offset, size_t size, uint32_t offset,
                      uint32_t length, std::string_view unshown_field = {});

}  // namespace zentrio
