#pragma once
// Helpers of the dissection tests: sections with a valid CRC, subtrees as
// indented text, and sections cut out of real captures.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "present/tree/text_tree.h"
#include "tests/support/streams.h"

namespace zentrio::test {

// table_id, the 12-bit section_length over `rest` + CRC, `rest`, CRC_32.
// `flags` are the top four bits of byte 1.
inline std::vector<uint8_t> Section(uint8_t table_id, const std::vector<uint8_t>& rest,
                                    uint8_t flags = 0xB0, bool with_crc = true) {
    const size_t length = rest.size() + (with_crc ? 4 : 0);
    std::vector<uint8_t> s;
    s.reserve(3 + length);
    s.push_back(table_id);
    s.push_back(uint8_t(flags | ((length >> 8) & 0x0F)));
    s.push_back(uint8_t(length & 0xFF));
    for (uint8_t b : rest) s.push_back(b);
    if (with_crc) {
        const uint32_t crc = crc32_mpeg2(s.data(), s.size());
        for (int i = 3; i >= 0; --i) s.push_back(uint8_t(crc >> (8 * i)));
    }
    return s;
}

inline void Put(std::vector<uint8_t>& v, std::initializer_list<int> bytes) {
    for (int b : bytes) v.push_back(uint8_t(b));
}

// Every node below `node` as "  " per level and its caption, in order.
inline void Render(const TreeNode* node, std::vector<std::string>& out, int depth = 0) {
    for (size_t i = 0; i < node->child_count(); ++i) {
        const TreeNode* c = node->child(i);
        out.push_back(std::string(size_t(depth) * 2, ' ') + c->caption());
        Render(c, out, depth + 1);
    }
}

inline std::vector<std::string> Lines(const TreeNode* node) {
    std::vector<std::string> out;
    Render(node, out);
    return out;
}

inline bool HasLine(const TreeNode* node, const std::string& text) {
    for (const auto& l : Lines(node)) {
        size_t i = 0;
        while (i < l.size() && l[i] == ' ') ++i;
        if (l.substr(i) == text) return true;
    }
    return false;
}

// First child (depth-first) whose caption equals `caption`.
inline const TreeNode* Find(const TreeNode* node, const std::string& caption) {
    for (size_t i = 0; i < node->child_count(); ++i) {
        const TreeNode* c = node->child(i);
        if (c->caption() == caption) return c;
        if (const TreeNode* f = Find(c, caption)) return f;
    }
    return nullptr;
}

// The fields a descriptor node keeps without lines, as "name = value at
// +offset/length" counted from the descriptor's tag ("name at ..." without a value).
inline std::vector<std::string> Unshown(const TreeNode* d) {
    std::vector<std::string> out;
    for (const UnshownField& u : d->facts().unshown) {
        std::string s = u.name;
        if (u.value) s += " = " + std::to_string(*u.value);
        s +=
            " at +" + std::to_string(u.offset - d->facts().offset) + "/" + std::to_string(u.length);
        out.push_back(s);
    }
    return out;
}

// Complete sections of one PID of a capture, in order (no CRC check; the
// captures are clean). Sections starting with 0xFF end the packet.
inline std::vector<std::vector<uint8_t>> SectionsOf(const std::vector<uint8_t>& ts, uint16_t pid,
                                                    size_t max = 1000) {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> pending;
    bool started = false;
    auto drain = [&]() {
        while (pending.size() >= 3 && pending[0] != 0xFF) {
            const size_t need = (size_t(pending[1] & 0x0F) << 8 | pending[2]) + 3;
            if (pending.size() < need) return;
            out.emplace_back(pending.begin(), pending.begin() + long(need));
            pending.erase(pending.begin(), pending.begin() + long(need));
        }
        if (!pending.empty() && pending[0] == 0xFF) {
            pending.clear();
            started = false;
        }
    };
    for (size_t at = 0; at + 188 <= ts.size() && out.size() < max; at += 188) {
        const uint8_t* p = ts.data() + at;
        if (p[0] != 0x47 || ((p[1] & 0x1F) << 8 | p[2]) != pid || (p[1] & 0x80)) continue;
        size_t start = 4;
        if (p[3] & 0x20) start = 5 + p[4];
        if (!(p[3] & 0x10) || start >= 188) continue;
        if (p[1] & 0x40) {
            const size_t pointer = p[start];
            if (started && pointer > 0) {
                pending.insert(pending.end(), p + start + 1,
                               p + std::min<size_t>(188, start + 1 + pointer));
                drain();
            }
            pending.clear();
            started = true;
            start += 1 + pointer;
            if (start >= 188) continue;
        } else if (!started) {
            continue;
        }
        pending.insert(pending.end(), p + start, p + 188);
        drain();
    }
    return out;
}

// First section with the given table_id on a PID of a capture.
inline std::vector<uint8_t> FirstSection(const std::string& rel, uint16_t pid, uint8_t table_id) {
    for (auto& s : SectionsOf(read_file(stream_path(rel)), pid))
        if (s[0] == table_id) return s;
    return {};
}

}  // namespace zentrio::test
