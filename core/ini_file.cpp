/*
 * Keeps an INI file as sections of lines so that a rewrite keeps comments, blank lines and order.
 * parse detects the encoding from a BOM (UTF-16 LE, UTF-8 or none) and stores each line's raw
 * text, with a trimmed key and value for key lines. Lines before the first header go into a
 * section without a header, which the name lookups never find. Section and key names are compared
 * without regard to ASCII case, and lookups take the first match. serialize writes back in the
 * remembered encoding, and save replaces the file through a temporary file and a rename.
 */
#include "core/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "core/fd_write.h"
#include "core/utf.h"

namespace zentrio {
namespace {

bool iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Only ASCII letters are lowered (A-Z plus 32); every other byte, including UTF-8,
               // must match exactly.
               auto lx = (x >= 'A' && x <= 'Z') ? char(x + 32) : x;
               auto ly = (y >= 'A' && y <= 'Z') ? char(y + 32) : y;
               return lx == ly;
           });
}

// A new file: readable by all, written by its owner.
constexpr mode_t kNewFileMode = 0644;

std::string system_error(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// True for a high surrogate without a low one after it, or a low surrogate without a high one
// before it.
bool lone_surrogate(std::u16string_view u) {
    for (size_t i = 0; i < u.size(); ++i) {
        const char16_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= u.size() || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF) return true;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return true;
        }
    }
    return false;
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
        // After the two-byte BOM an odd count cannot hold only whole 16-bit units.
        if (b.size() % 2 != 0) {
            if (error) *error = "UTF-16 file has an odd number of bytes";
            return false;
        }
        std::u16string u;
        u.reserve(b.size() / 2);
        // Little-endian, so the low byte comes first; i starts at 2 to step past the BOM.
        for (size_t i = 2; i + 1 < b.size(); i += 2) u.push_back(char16_t(b[i] | (b[i + 1] << 8)));
        // Read with replacement characters, a rewrite would lose the text.
        if (lone_surrogate(u)) {
            if (error) *error = "UTF-16 file holds a broken character";
            return false;
        }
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
    // The <= also gives a last line that has no newline. For text ending in '\n', the pass after
    // it sees an empty last line and stops at the break, so "a\n" gives one line, not two.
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
        // The header is recognized on trimmed text, and the name is trimmed inside the brackets:
        // "[ Main ]" is found as "Main".
        if (!t.empty() && t.front() == '[' && t.back() == ']') {
            sections_.push_back({std::string(trim(t.substr(1, t.size() - 2))), true, line_no, {}});
            current = &sections_.back();
            continue;
        }
        // Lines before any header go into a section with no name and no header, which serialize
        // writes without a header line.
        if (!current) {
            sections_.push_back({"", false, 0, {}});
            current = &sections_.back();
        }
        Line line;
        line.raw = std::string(raw);
        line.line_no = line_no;
        // A key line needs an '=' after at least one character and must not start with ';' or '#'.
        // "=x" and "; a=b" keep an empty key, and serialize writes them back raw.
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

IniFile::LoadResult IniFile::load_file(const std::string& path, std::string* error) {
    sections_.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is no failure: load() returns true, and sections_ stays empty.
        if (errno == ENOENT) return LoadResult::Missing;
        if (error) *error = system_error("Cannot read", path);
        return LoadResult::Failed;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[16384];
    for (;;) {
        // A read broken by a signal is tried again; any other error fails the load.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = system_error("Cannot read", path);
            ::close(fd);
            return LoadResult::Failed;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    std::string e;
    if (!parse(bytes, &e)) {
        if (error) *error = path + ": " + e;
        return LoadResult::Failed;
    }
    return LoadResult::Loaded;
}

bool IniFile::load(const std::string& path, std::string* error) {
    return load_file(path, error) != LoadResult::Failed;
}

std::vector<uint8_t> IniFile::serialize() const {
    // LineEnd::Lf writes "\n" and every other setting writes "\r\n". Original line ends are not
    // kept, because '\r' was cut while parsing.
    const char* eol = line_end_ == LineEnd::Lf ? "\n" : "\r\n";
    std::string text;
    for (const auto& s : sections_) {
        if (s.has_header) text += "[" + s.name + "]" + eol;
        for (const auto& l : s.lines) {
            // Key lines are rebuilt as key=value, so spaces around '=' are lost; every other line
            // is written as read.
            text += l.key.empty() ? l.raw : l.key + "=" + l.value;
            text += eol;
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
                // Low byte first, matching the FF FE BOM written above.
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
    namespace fs = std::filesystem;
    std::error_code ec;
    // A link (a dotfile kept elsewhere) stays a link: its target is rewritten.
    fs::path target = path;
    // When resolving fails, target stays the link path, and the rename below replaces the link
    // itself.
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    struct stat old {};
    // An existing file keeps its permission bits; a new one gets 0644. fchmod sets the mode
    // because mkstemp creates the file owner-only.
    const mode_t mode =
        ::stat(target.c_str(), &old) == 0 ? mode_t(old.st_mode & 07777) : kNewFileMode;

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The temporary file sits in the target's folder, so the rename stays on one file system;
    // mkstemp replaces the XXXXXX.
    std::string tmp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        if (error) *error = system_error("Cannot write", path);
        return false;
    }
    const std::vector<uint8_t> bytes = serialize();
    // The && stops at the first failing call, so errno still holds that call's error.
    const bool written =
        write_all(fd, bytes.data(), bytes.size()) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // Saved because close() below may overwrite errno; the write error is the one reported.
    const int write_errno = errno;
    if (::close(fd) != 0 || !written) {
        if (!written) errno = write_errno;
        if (error) *error = system_error("Cannot write", path);
        ::unlink(tmp.c_str());
        return false;
    }
    // rename replaces the target in one step, so readers see either the old file or the whole new
    // one.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        if (error) *error = system_error("Cannot write", path);
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

const IniFile::Section* IniFile::find(std::string_view section) const {
    for (const auto& s : sections_)
        if (s.has_header && iequal(s.name, section)) return &s;
    return nullptr;
}

IniFile::Section* IniFile::find(std::string_view section) {
    // The non-const lookup shares the const search; the cast only removes the const it added.
    return const_cast<Section*>(std::as_const(*this).find(section));
}

const IniFile::Line* IniFile::find_key(std::string_view section, std::string_view key) const {
    const Section* s = find(section);
    if (!s) return nullptr;
    for (const auto& l : s->lines)
        if (!l.key.empty() && iequal(l.key, key)) return &l;
    return nullptr;
}

// Only the first matching key of the first matching section counts; later duplicates are ignored.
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
    // Optional sign, then a 0x, 0X or $ prefix for hex. "-0x1F" gives -31. "0x" alone has no
    // digits after the prefix, so it parses as "0" with 'x' left over and gives def.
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
    // Empty text, an out-of-range number or any trailing character gives def: "12a" yields def.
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
    // The whole trimmed text must be the number: "1.5" gives 1.5, "1.5x" gives def.
    return end == s.c_str() + s.size() ? d : def;
}

bool IniFile::read_bool(std::string_view section, std::string_view key, bool def) const {
    auto v = value(section, key);
    if (!v) return def;
    const std::string_view s = trim(*v);
    if (s == "1" || iequal(s, "true")) return true;
    if (s == "0" || iequal(s, "false")) return false;
    // Anything else is read as an integer: "0x10" gives true, "2" gives true, and "yes" gives def.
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
    // Steps back over blank lines at the section's end: in [a=1, "", ""] a new key goes after a=1.
    // A comment line is not blank and stops the walk.
    while (pos != s->lines.begin() && std::prev(pos)->key.empty() &&
           trim(std::prev(pos)->raw).empty())
        --pos;
    // The added line has only a key and a value, written as key=value, and line_of reports 0 for
    // it.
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
    // Removes every headered section with that name, while find() and the other lookups see only
    // the first.
    std::erase_if(sections_,
                  [&](const Section& s) { return s.has_header && iequal(s.name, section); });
}

void IniFile::delete_key(std::string_view section, std::string_view key) {
    // Removes every copy of the key, but only in the first matching section.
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
    // 0 for a missing key or one added by write_string.
    return l ? l->line_no : 0;
}

}  // namespace zentrio
