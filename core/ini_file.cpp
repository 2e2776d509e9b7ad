#include "core/ini_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/utf.h"

namespace zentrio {
namespace {

bool iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lx = (x >= 'A' && x <= 'Z') ? char(x + 32) : x;
               auto ly = (y >= 'A' && y <= 'Z') ? char(y + 32) : y;
               return lx == ly;
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

bool IniFile::parse(std::span<const uint8_t> b, std::string* error) {
    sections_.clear();
    std::string text;
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        encoding_ = Encoding::Utf16LeBom;
        if (b.size() % 2 != 0) {
            if (error) *error = "UTF-16 file has an odd number of bytes";
            return false;
        }
        std::u16string u;
        u.reserve(b.size() / 2);
        for (size_t i = 2; i + 1 < b.size(); i += 2) u.push_back(char16_t(b[i] | (b[i + 1] << 8)));
        text = utf16_to_utf8(u);
    } else if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        encoding_ = Encoding::Utf8Bom;
        text.assign(b.begin() + 3, b.end());
    } else {
        encoding_ = Encoding::Utf8;
        text.assign(b.begin(), b.end());
    }

    Section* current = nullptr;
    int line_no = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        std::string_view raw(text.data() + start, nl - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        ++line_no;
        const bool last = nl == text.size();
        start = nl + 1;
        if (last && raw.empty()) break;

        const std::string_view t = trim(raw);
        if (!t.empty() && t.front() == '[' && t.back() == ']') {
            sections_.push_back({std::string(trim(t.substr(1, t.size() - 2))), true, line_no, {}});
            current = &sections_.back();
            continue;
        }
        if (!current) {
            sections_.push_back({"", false, 0, {}});
            current = &sections_.back();
        }
        Line line;
        line.raw = std::string(raw);
        line.line_no = line_no;
        const size_t eq = t.find('=');
        if (!t.empty() && t.front() != ';' && t.front() != '#' && eq != std::string_view::npos &&
            eq > 0) {
            line.key = std::string(trim(t.substr(0, eq)));
            line.value = std::string(trim(t.substr(eq + 1)));
        }
        current->lines.push_back(std::move(line));
    }
    return true;
}

bool IniFile::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        sections_.clear();
        return true;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error) *error = "Cannot read " + path;
        return false;
    }
    std::string e;
    if (!parse(bytes, &e)) {
        if (error) *error = path + ": " + e;
        return false;
    }
    return true;
}

std::vector<uint8_t> IniFile::serialize() const {
    std::string text;
    for (const auto& s : sections_) {
        if (s.has_header) text += "[" + s.name + "]\r\n";
        for (const auto& l : s.lines) {
            text += l.key.empty() ? l.raw : l.key + "=" + l.value;
            text += "\r\n";
        }
    }
    std::vector<uint8_t> out;
    switch (encoding_) {
        case Encoding::Utf16LeBom: {
            const std::u16string u = utf8_to_utf16(text);
            out.reserve(2 + u.size() * 2);
            out.push_back(0xFF);
            out.push_back(0xFE);
            for (char16_t c : u) {
                out.push_back(static_cast<uint8_t>(c & 0xFF));
                out.push_back(static_cast<uint8_t>(c >> 8));
            }
            break;
        }
        case Encoding::Utf8Bom:
        case Encoding::Utf8: {
            const size_t bom = encoding_ == Encoding::Utf8Bom ? 3 : 0;
            out.resize(bom + text.size());
            if (bom) out[0] = 0xEF, out[1] = 0xBB, out[2] = 0xBF;
            std::copy(text.begin(), text.end(), out.begin() + long(bom));
            break;
        }
    }
    return out;
}

bool IniFile::save(const std::string& path, std::string* error) const {
    const std::vector<uint8_t> bytes = serialize();
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            if (error) *error = "Cannot write " + path;
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        if (error) *error = "Cannot write " + path;
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

const IniFile::Section* IniFile::find(std::string_view section) const {
    for (const auto& s : sections_)
        if (s.has_header && iequal(s.name, section)) return &s;
    return nullptr;
}

IniFile::Section* IniFile::find(std::string_view section) {
    return const_cast<Section*>(std::as_const(*this).find(section));
}

const IniFile::Line* IniFile::find_key(std::string_view section, std::string_view key) const {
    const Section* s = find(section);
    if (!s) return nullptr;
    for (const auto& l : s->lines)
        if (!l.key.empty() && iequal(l.key, key)) return &l;
    return nullptr;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    if (const Line* l = find_key(section, key)) return l->value;
    return std::nullopt;
}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view def) const {
    auto v = value(section, key);
    return v ? *v : std::string(def);
}

int64_t IniFile::read_int(std::string_view section, std::string_view key, int64_t def) const {
    auto v = value(section, key);
    if (!v) return def;
    std::string_view s = trim(*v);
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (!s.empty() && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    int64_t out = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return def;
    return neg ? -out : out;
}

double IniFile::read_float(std::string_view section, std::string_view key, double def) const {
    auto v = value(section, key);
    if (!v) return def;
    const std::string s(trim(*v));
    if (s.empty()) return def;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() ? d : def;
}

bool IniFile::read_bool(std::string_view section, std::string_view key, bool def) const {
    auto v = value(section, key);
    if (!v) return def;
    const std::string_view s = trim(*v);
    if (s == "1" || iequal(s, "true")) return true;
    if (s == "0" || iequal(s, "false")) return false;
    return read_int(section, key, def ? 1 : 0) != 0;
}

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
    Section* s = find(section);
    if (!s) {
        sections_.push_back({std::string(section), true, 0, {}});
        s = &sections_.back();
    }
    for (auto& l : s->lines) {
        if (!l.key.empty() && iequal(l.key, key)) {
            l.value = std::string(value);
            return;
        }
    }
    // New keys go after the last key, before trailing blank lines of the section.
    auto pos = s->lines.end();
    while (pos != s->lines.begin() && std::prev(pos)->key.empty() &&
           trim(std::prev(pos)->raw).empty())
        --pos;
    s->lines.insert(pos, Line{std::string(key), std::string(value), {}, 0});
}

void IniFile::write_int(std::string_view section, std::string_view key, int64_t value) {
    write_string(section, key, std::to_string(value));
}

void IniFile::write_bool(std::string_view section, std::string_view key, bool value) {
    write_string(section, key, value ? "1" : "0");
}

bool IniFile::section_exists(std::string_view section) const {
    return find(section) != nullptr;
}

bool IniFile::value_exists(std::string_view section, std::string_view key) const {
    return find_key(section, key) != nullptr;
}

void IniFile::erase_section(std::string_view section) {
    std::erase_if(sections_,
                  [&](const Section& s) { return s.has_header && iequal(s.name, section); });
}

void IniFile::delete_key(std::string_view section, std::string_view key) {
    if (Section* s = find(section))
        std::erase_if(s->lines,
                      [&](const Line& l) { return !l.key.empty() && iequal(l.key, key); });
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    for (const auto& s : sections_)
        if (s.has_header) out.push_back(s.name);
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = find(section))
        for (const auto& l : s->lines)
            if (!l.key.empty()) out.push_back(l.key);
    return out;
}

int IniFile::line_of(std::string_view section, std::string_view key) const {
    const Line* l = find_key(section, key);
    return l ? l->line_no : 0;
}

}  // namespace zentrio
