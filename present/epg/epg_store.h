#pragma once
// The programme guide gathered from the EIT dissection: per service the
// present and following event lines and the schedule lines in arrival order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrio {

struct EitMyRec {
    std::string present;
    std::string following;
    std::vector<std::string> schedule;  // "section/last<TAB>start<TAB>duration<TAB>texts"
};

class EpgStore {
  public:
    // The event lines of one dissected EIT section. Present/following
    // sections set the present (section 0) or following text from their
    // first line; schedule sections append every line with its section prefix.
    void add_eit_lines(uint8_t table_id, uint16_t service_id, uint8_t section_number,
                       uint8_t last_section_number, const std::vector<std::string>& lines);
    const EitMyRec* find(uint16_t service_id) const;
    EitMyRec& entry(uint16_t service_id);
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }
    // Service ids in the order their entries were created.
    std::vector<uint16_t> service_ids() const;

  private:
    std::vector<std::pair<uint16_t, EitMyRec>> entries_;
};

// One event line split at its tabs: start, duration, texts (schedule lines
// carry the section first). Missing fields are empty.
struct EpgRow {
    std::string section, start, duration, event;
};
EpgRow split_present_line(std::string_view line);
EpgRow split_schedule_line(std::string_view line);

// "name (0x%X, %u)" of a service, trimmed.
std::string service_item_text(std::string_view service_name, uint16_t service_id);
// The service id of an item text: the text after its last ',' or blank,
// without the final character. nullopt when that is not a number.
std::optional<uint16_t> service_id_of_item(std::string_view item);

// Schedule sort: by the number before the first '/' (unreadable counts 0).
// -1, 0 or 1; 0 also when the first text has no '/'.
int schedule_compare(std::string_view a, std::string_view b);
// Schedule rows sorted for display (a stable sort: one section keeps its order).
std::vector<EpgRow> schedule_rows(const EitMyRec& rec);

// Export files. Text: the schedule lines in arrival order, UTF-16LE with a
// byte-order mark and CR LF line ends; in the event text a DVB line break
// or a tab becomes a blank, so each event stays one line of four columns.
// CSV: the rows (as schedule_rows orders them) with a header row, ';'
// separated, fields quoted only when they hold ';', '"' or a line break (a
// DVB line break is written as LF inside the quotes, rows end in CR LF), in the same
// encoding. Other C1 control codes are left out of both.
std::vector<uint8_t> epg_text_export(const EitMyRec& rec);
std::vector<uint8_t> epg_csv_export(const std::vector<EpgRow>& rows);

}  // namespace zentrio
