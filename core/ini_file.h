#pragma once
// INI files as the settings and channel lists use them: sections and keys
// keep their order, untouched keys and comments survive a rewrite, names
// compare without regard to ASCII case. Text is UTF-8 in memory; the file
// is UTF-16LE with a byte-order mark, or UTF-8 (with or without a BOM).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentrio {

class IniFile {
  public:
    enum class Encoding { Utf16LeBom, Utf8, Utf8Bom };

    IniFile() = default;
    explicit IniFile(Encoding e) : encoding_(e) {}

    // Replaces the content. A file that cannot be decoded (UTF-16 of an odd
    // length or with a lone surrogate) yields false and a message naming
    // the fault; content is then empty.
    bool parse(std::span<const uint8_t> bytes, std::string* error = nullptr);

    enum class LoadResult { Loaded, Missing, Failed };
    // Only a file that does not exist is missing (empty content: a first
    // start has none yet). One that cannot be read or decoded has Failed,
    // with a message; its owner must not write over it.
    LoadResult load_file(const std::string& path, std::string* error = nullptr);
    // load_file, true unless it Failed.
    bool load(const std::string& path, std::string* error = nullptr);
    std::vector<uint8_t> serialize() const;
    // Written to a fresh temporary file beside it, flushed to the disk and
    // renamed over the old one (through a symbolic link to its target), so
    // neither a failed write nor a crash leaves a half file. The file keeps
    // its permissions; a new one is made readable by all.
    bool save(const std::string& path, std::string* error = nullptr) const;

    Encoding encoding() const { return encoding_; }
    void set_encoding(Encoding e) { encoding_ = e; }
    // Lines end in CR LF, as the settings and lists have always been
    // written; files read by desktop tools (autostart entries) use LF.
    enum class LineEnd { CrLf, Lf };
    void set_line_end(LineEnd e) { line_end_ = e; }

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string read_string(std::string_view section, std::string_view key,
                            std::string_view def = {}) const;
    // Decimal or 0x hexadecimal; the default when absent or not a number.
    int64_t read_int(std::string_view section, std::string_view key, int64_t def = 0) const;
    double read_float(std::string_view section, std::string_view key, double def = 0) const;
    bool read_bool(std::string_view section, std::string_view key, bool def = false) const;

    void write_string(std::string_view section, std::string_view key, std::string_view value);
    void write_int(std::string_view section, std::string_view key, int64_t value);
    void write_bool(std::string_view section, std::string_view key, bool value);

    bool section_exists(std::string_view section) const;
    bool value_exists(std::string_view section, std::string_view key) const;
    void erase_section(std::string_view section);
    void delete_key(std::string_view section, std::string_view key);
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;
    // Line number (1-based) where a key was read, 0 when written in memory.
    int line_of(std::string_view section, std::string_view key) const;

  private:
    struct Line {
        std::string key;  // empty: a raw line (comment, blank, text without '=')
        std::string value;
        std::string raw;
        int line_no = 0;
    };
    struct Section {
        std::string name;
        bool has_header = true;  // lines before the first header have none
        int line_no = 0;
        std::vector<Line> lines;
    };
    const Section* find(std::string_view section) const;
    Section* find(std::string_view section);
    const Line* find_key(std::string_view section, std::string_view key) const;

    std::vector<Section> sections_;
    Encoding encoding_ = Encoding::Utf8;
    LineEnd line_end_ = LineEnd::CrLf;
};

}  // namespace zentrio
