#include "present/dissect/field_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/utf.h"
#include "present/dissect/text_adapters.h"

namespace zentrio {

std::string FieldText(std::string_view name, uint64_t value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " = %llu [0x%llX]", static_cast<unsigned long long>(value),
                  static_cast<unsigned long long>(value));
    std::string s(name);
    s += buf;
    return s;
}

std::string FieldText(std::string_view name, uint64_t value, std::string_view suffix) {
    std::string s = FieldText(name, value);
    s += ' ';
    s += suffix;
    return s;
}

std::string CrcText(uint32_t crc) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "CRC_32 = %u [0x%08X]", crc, crc);
    return buf;
}

std::string ByteList(std::span<const uint8_t> bytes) {
    std::string s;
    s.reserve(bytes.size() * 7);
    char buf[8];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "[0x%02X] ", b);
        s += buf;
    }
    return s;
}

std::string Chars(std::span<const uint8_t> bytes) {
    std::string s;
    for (uint8_t b : bytes) append_utf8(s, b);
    return s;
}

std::string GroupedFixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
    std::string digits(buf);
    const size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot);
    const std::string frac = dot == std::string::npos ? "" : digits.substr(dot);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    return (value < 0 ? "-" : "") + grouped + frac;
}

std::string RunningStatusText(uint32_t code) {
    static constexpr std::string_view kTexts[8] = {
        "undefined",  "not running", "starts in a few seconds",
        "pausing",    "running",     "service off-air",
        "future use", "future use"};
    return std::string(kTexts[code & 7]);
}

std::string FreeCaText(uint32_t flag) {
    return flag ? "scrambled" : "not scrambled";
}

std::string UtcText(uint64_t mjd_and_bcd) {
    const DissectUtcTime t = DissectTime(static_cast<uint16_t>(mjd_and_bcd >> 24),
                                         static_cast<uint32_t>(mjd_and_bcd & 0xFFFFFF));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u/%02u/%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

SectionBytes SplitSection(std::span<const uint8_t> bytes, bool has_crc) {
    SectionBytes s;
    size_t n = bytes.size();
    bool whole = false;
    if (n >= 3) {
        const size_t declared = (static_cast<size_t>(bytes[1] & 0x0F) << 8 | bytes[2]) + 3;
        whole = n >= declared;
        n = std::min(n, declared);
    }
    s.all = bytes.first(n);
    s.body = s.all;
    if (has_crc && whole && n >= 3 + 4) {
        const auto c = s.all.last(4);
        s.crc = static_cast<uint32_t>(c[0]) << 24 | static_cast<uint32_t>(c[1]) << 16 |
                static_cast<uint32_t>(c[2]) << 8 | c[3];
        s.body = s.all.first(n - 4);
    }
    return s;
}

TreeNode* Walker::Add(TreeNode* under, std::string text) {
    if (!under) return nullptr;
    return tree_.AddTreeNode(under, std::move(text));
}

std::optional<uint32_t> Walker::Read(unsigned bits) {
    if (!r_.ok()) return std::nullopt;
    const auto v = r_.bits(bits);
    if (!r_.ok()) return std::nullopt;
    return static_cast<uint32_t>(v);
}

std::optional<uint64_t> Walker::ReadWide(unsigned bits) {
    if (!r_.ok()) return std::nullopt;
    const auto v = r_.bits(bits);
    if (!r_.ok()) return std::nullopt;
    return v;
}

std::optional<uint32_t> Walker::Field(TreeNode* under, std::string_view name, unsigned bits) {
    const auto v = Read(bits);
    last_ = nullptr;
    if (v) last_ = Add(under, FieldText(name, *v));
    return v;
}

std::span<const uint8_t> Walker::Take(size_t n) {
    if (!r_.ok()) return {};
    // A partly read byte counts as consumed.
    const size_t avail = std::min(n, r_.remaining() - (r_.byte_aligned() ? 0 : 1));
    auto s = r_.take(avail);
    if (avail < n) r_.set_error();
    return s;
}

uint16_t DissectSectionHeader(Walker& w, TreeNode* node) {
    w.Field(node, "table_id", 8);
    w.Field(node, "section_syntax_indicator", 1);
    w.Field(node, "reserved_future_use", 1);
    w.Field(node, "reserved", 2);
    return static_cast<uint16_t>(w.Field(node, "section_length", 12).value_or(0));
}

void DissectVersionAndNumbers(Walker& w, TreeNode* node) {
    w.Field(node, "version_number", 5);
    w.Field(node, "current_next_indicator", 1);
    w.Field(node, "section_number", 8);
    w.Field(node, "last_section_number", 8);
}

}  // namespace zentrio
