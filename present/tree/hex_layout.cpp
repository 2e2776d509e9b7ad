/*
 * Lays a section's bytes out as a hex dump and maps text positions back to byte offsets; it also
 * builds the hex pane's header line and a plain hex string for copying. HexLayout stores only the
 * number of bytes per line. Text, HexColumn, AsciiColumn, AsciiStart and ByteAt all use the same
 * column arithmetic: a 6-character offset, 3 characters per byte, one blank, then the ASCII part.
 * A change to one of them must be made in all of them. HexHeader and HexString need no layout.
 */
#include "present/tree/hex_layout.h"

#include <algorithm>
#include <cstdio>

namespace zentrio {

namespace {

constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kLastPrintable = 0x7E;

}  // namespace

// A width of 0 is raised to 1, so LineOf never divides by zero and the loop in Text always
// advances.
HexLayout::HexLayout(size_t bytes_per_line) : per_line_(std::max<size_t>(bytes_per_line, 1)) {}

std::string HexHeader(int64_t packet, int64_t file_offset, size_t size, uint32_t offset,
                      uint32_t length, std::string_view unshown_field) {
    char buf[160];
    std::string out;
    if (packet >= 0) {
        std::snprintf(buf, sizeof buf, "Section at packet %lld", static_cast<long long>(packet));
        out = buf;
        if (file_offset >= 0) {
            std::snprintf(buf, sizeof buf, ", file offset %lld (0x%llX)",
                          static_cast<long long>(file_offset),
                          static_cast<unsigned long long>(file_offset));
            out += buf;
        }
        std::snprintf(buf, sizeof buf, ", %zu bytes", size);
        out += buf;
    } else {
        std::snprintf(buf, sizeof buf, "Section of %zu bytes", size);
        out = buf;
    }
    // The range part is left out when length is 0, when offset is at or past the end, or when the
    // range starts at 0 and covers the whole section. With size 25, offset 3 and length 2, last =
    // min(5, 25) - 1 = 4, giving "0003 to 0004 (2 bytes)". With offset 20 and length 10 the range
    // is clipped to last = 24, giving 5 bytes.
    if (length > 0 && offset < size && !(offset == 0 && length >= size)) {
        const size_t last = std::min<size_t>(size_t(offset) + length, size) - 1;
        std::snprintf(buf, sizeof buf, "; selected %04X to %04zX (%zu byte%s)", offset, last,
                      last - offset + 1, last == offset ? "" : "s");
        out += buf;
        if (!unshown_field.empty()) {
            out += ": ";
            out += unshown_field;
            out += " (no line of its own)";
        }
    }
    return out;
}

std::string HexLayout::Text(std::span<const uint8_t> bytes) const {
    std::string out;
    // Reserves one full line plus its newline for each line, and adds one line to cover the
    // rounded-down division.
    out.reserve((bytes.size() / per_line_ + 1) * (line_width() + 1));
    char buf[24];
    for (size_t from = 0; from < bytes.size(); from += per_line_) {
        if (from) out += '\n';
        const size_t n = std::min(per_line_, bytes.size() - from);
        std::snprintf(buf, sizeof buf, "%04zX  ", from);
        out += buf;
        // A short last line is padded with three blanks for each missing byte, so its ASCII part
        // still starts at AsciiStart.
        for (size_t i = 0; i < per_line_; ++i) {
            if (i < n) {
                std::snprintf(buf, sizeof buf, "%02X ", bytes[from + i]);
                out += buf;
            } else {
                out += "   ";
            }
        }
        out += ' ';
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = bytes[from + i];
            out += b >= kFirstPrintable && b <= kLastPrintable ? char(b) : '.';
        }
    }
    return out;
}

std::optional<size_t> HexLayout::ByteAt(size_t line, size_t column, size_t size) const {
    size_t in_line = 0;
    // Each byte owns its two digits and the blank after them. With 16 per line, columns 6 to 8
    // give byte 0 and column 9 gives byte 1. Column 54, the separator blank, falls in neither
    // range and gives no byte. Column 57 lies in the ASCII part and gives byte 2.
    if (column >= kOffsetWidth && column < kOffsetWidth + 3 * per_line_) {
        in_line = (column - kOffsetWidth) / 3;
    } else if (column >= AsciiStart() && column < AsciiStart() + per_line_) {
        in_line = column - AsciiStart();
    } else {
        return std::nullopt;
    }
    const size_t byte = line * per_line_ + in_line;
    // Clicks on the padding of a short last line map past the end and give no byte.
    if (byte >= size) return std::nullopt;
    return byte;
}

std::string HexLayout::HexString(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A blank goes before every byte except the first, so there is no trailing space; " XX"
        // and its terminator fill the 4-byte buffer.
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

}  // namespace zentrio
