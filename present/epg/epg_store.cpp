/*
 * Keeps guide text per service in a vector of (service id, record) pairs, searched linearly and
 * kept in creation order. add_eit_lines chooses by table id whether a section sets the present or
 * following text or adds schedule lines. Free functions split those tab-separated lines into rows,
 * build and parse a service's list item text, and sort schedule rows by section. The exports run
 * event text through readable and csv_field, then encode it as UTF-16LE with a byte-order mark.
 */
#include "present/epg/epg_store.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/ts_ids.h"
#include "core/utf.h"

namespace zentrio {
namespace {

// Only blanks and tabs are trimmed.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Up to `n` tab-separated fields; the last takes the rest of the line.
std::vector<std::string> split_tabs(std::string_view line, size_t n) {
    std::vector<std::string> out;
    while (out.size() + 1 < n) {
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) break;
        out.emplace_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    out.emplace_back(line);
    return out;
}

// " 12/15" gives 12. from_chars stops at the first non-digit, so "3x" gives 3, while text with no
// leading digits gives 0.
int leading_number(std::string_view s) {
    const size_t slash = s.find('/');
    s = trim(s.substr(0, slash));
    int v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() ? v : 0;
}

std::vector<uint8_t> utf16le_bom(const std::string& text) {
    const std::u16string u = utf8_to_utf16(text);
    // The byte-order mark comes first, then each UTF-16 code unit low byte first.
    std::vector<uint8_t> out{0xFF, 0xFE};
    out.reserve(2 + u.size() * 2);
    for (char16_t c : u) {
        out.push_back(uint8_t(c & 0xFF));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

// Only text holding ';', '"', CR or LF is quoted, with inner quotes doubled: a"b becomes "a""b".
std::string csv_field(const std::string& f) {
    if (f.find_first_of(";\"\r\n") == std::string::npos) return f;
    std::string q = "\"";
    for (char c : f) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// DVB text's line break (U+008A) and the other C1 control codes as UTF-8.
constexpr char kC1Lead = '\xC2';
constexpr unsigned char kC1First = 0x80, kC1Last = 0x9F, kDvbLineBreak = 0x8A;

// An event text as a file's readers can take it: the DVB line break as
// `line_break`, a tab as `tab` (tabs separate the text file's columns), the
// other C1 control codes (emphasis on/off and the like) left out.
std::string readable(std::string_view text, std::string_view line_break, std::string_view tab) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            out += tab;
        } else if (c == kC1Lead && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= kC1First &&
                   static_cast<unsigned char>(text[i + 1]) <= kC1Last) {
            if (static_cast<unsigned char>(text[i + 1]) == kDvbLineBreak) out += line_break;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// A missing service gets an empty record appended. The returned reference is valid only until
// another service is added, since emplace_back may reallocate.
EitMyRec& EpgStore::entry(uint16_t service_id) {
    for (auto& [id, rec] : entries_)
        if (id == service_id) return rec;
    entries_.emplace_back(service_id, EitMyRec{});
    return entries_.back().second;
}

const EitMyRec* EpgStore::find(uint16_t service_id) const {
    for (const auto& [id, rec] : entries_)
        if (id == service_id) return &rec;
    return nullptr;
}

std::vector<uint16_t> EpgStore::service_ids() const {
    std::vector<uint16_t> out;
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

void EpgStore::add_eit_lines(uint8_t table_id, uint16_t service_id, uint8_t section_number,
                             uint8_t last_section_number, const std::vector<std::string>& lines) {
    // The record is created before the table id is checked, so an unhandled table id still leaves
    // an empty entry.
    EitMyRec& rec = entry(service_id);
    if (table_id == kEitActualTableId && !lines.empty()) {
        (section_number == 0 ? rec.present : rec.following) = lines.front();
    } else if (table_id >= kEitScheduleActualFirst && table_id <= kEitScheduleActualLast) {
        const std::string prefix =
            std::to_string(section_number) + "/" + std::to_string(last_section_number) + "\t";
        for (const auto& l : lines) rec.schedule.push_back(prefix + l);
    }
}

// A line without a tab gives an all-empty row. The resize makes missing trailing fields empty:
// "20:00\t00:30" gives an empty event.
EpgRow split_present_line(std::string_view line) {
    EpgRow r;
    if (line.find('\t') == std::string_view::npos) return r;
    auto f = split_tabs(line, 3);
    f.resize(3);
    r.start = f[0];
    r.duration = f[1];
    r.event = f[2];
    return r;
}

EpgRow split_schedule_line(std::string_view line) {
    EpgRow r;
    if (line.find('\t') == std::string_view::npos) return r;
    auto f = split_tabs(line, 4);
    f.resize(4);
    r.section = f[0];
    r.start = f[1];
    r.duration = f[2];
    r.event = f[3];
    return r;
}

std::string service_item_text(std::string_view name, uint16_t id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (0x%X, %u)", unsigned(id), unsigned(id));
    // Name "News" with id 0x1A gives "News (0x1A, 26)"; an empty name gives "(0x1A, 26)" because
    // the leading blank is trimmed.
    return std::string(trim(std::string(name) + buf));
}

std::optional<uint16_t> service_id_of_item(std::string_view item) {
    // find_last_of looks for either ',' or ' '. In "News (0x1A, 26)" that is the blank before
    // "26)"; dropping the final ')' leaves 26.
    const size_t at = item.find_last_of(", ");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = item.substr(at + 1);
    if (rest.empty()) return std::nullopt;
    rest = trim(rest.substr(0, rest.size() - 1));
    unsigned v = 0;
    const auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    // The whole remainder must be a number no larger than 0xFFFF.
    if (ec != std::errc() || p != rest.data() + rest.size() || v > 0xFFFF) return std::nullopt;
    return uint16_t(v);
}

int schedule_compare(std::string_view a, std::string_view b) {
    // Only `a` is checked for a '/'.
    if (a.find('/') == std::string_view::npos) return 0;
    const int x = leading_number(a), y = leading_number(b);
    return x == y ? 0 : (x > y ? 1 : -1);
}

std::vector<EpgRow> schedule_rows(const EitMyRec& rec) {
    std::vector<EpgRow> rows;
    for (const auto& l : rec.schedule) rows.push_back(split_schedule_line(l));
    // The stable sort orders rows by section number and keeps arrival order within each section.
    std::stable_sort(rows.begin(), rows.end(), [](const EpgRow& x, const EpgRow& y) {
        return schedule_compare(x.section, y.section) < 0;
    });
    return rows;
}

std::vector<uint8_t> epg_text_export(const EitMyRec& rec) {
    std::string text;
    for (const auto& l : rec.schedule) {
        // Section, start and duration as stored; the event text made readable.
        const EpgRow r = split_schedule_line(l);
        // A line without a tab is written whole as one readable line.
        if (r.event.empty() && l.find('\t') == std::string::npos) {
            text += readable(l, " ", " ") + "\r\n";
            continue;
        }
        text += r.section + "\t" + r.start + "\t" + r.duration + "\t" +
                readable(r.event, " ", " ") + "\r\n";
    }
    return utf16le_bom(text);
}

std::vector<uint8_t> epg_csv_export(const std::vector<EpgRow>& rows) {
    std::string text = "Section;Start time;Duration;Event\r\n";
    for (const auto& r : rows) {
        text += csv_field(r.section) + ";" + csv_field(r.start) + ";" + csv_field(r.duration) +
                ";" + csv_field(readable(r.event, "\n", "\t")) + "\r\n";
    }
    return utf16le_bom(text);
}

}  // namespace zentrio
