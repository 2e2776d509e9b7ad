/*
 * Checks how EpgStore files EIT line batches by table, service and section, how schedule rows are
 * sorted by section number, and the UTF-16LE text and CSV exports, plus the helpers that format
 * service items and split or compare lines.
 */
#include "present/epg/epg_store.h"

#include <gtest/gtest.h>

#include "core/utf.h"

using namespace zentrio;

namespace {
// Asserts the FF FE byte-order mark, then joins little-endian byte pairs into UTF-16 units; a
// trailing odd byte is ignored.
std::string from_utf16le(const std::vector<uint8_t>& b) {
    EXPECT_GE(b.size(), 2u);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xFE);
    std::u16string u;
    for (size_t i = 2; i + 1 < b.size(); i += 2) u.push_back(char16_t(b[i] | (b[i + 1] << 8)));
    return utf16_to_utf8(u);
}
}  // namespace

TEST(EpgStore, PresentFollowingAndScheduleLines) {
    EpgStore s;
    // Table 0x4E section 0 fills present and section 1 fills following, keeping only the first
    // line; table 0x4F leaves service 1 as it was; table 0x50 sections are appended to schedule in
    // arrival order, each prefixed as section/last, e.g. 8/15.
    s.add_eit_lines(0x4E, 1, 0, 1, {"2024/01/01 20:00:00\t01:00:00\tNews"});
    s.add_eit_lines(0x4E, 1, 1, 1, {"2024/01/01 21:00:00\t00:30:00\tFilm", "ignored"});
    s.add_eit_lines(0x4F, 1, 0, 1, {"other TS: not stored"});
    s.add_eit_lines(0x4E, 2, 0, 1, {});  // entry created, texts stay empty
    for (uint8_t sec : {8, 1, 12}) {
        s.add_eit_lines(0x50, 1, sec, 15,
                        {"2024/01/0" + std::to_string(sec % 9) + " 00:00:00\t00:10:00\tE" +
                         std::to_string(sec)});
    }
    const EitMyRec* r = s.find(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->present, "2024/01/01 20:00:00\t01:00:00\tNews");
    EXPECT_EQ(r->following, "2024/01/01 21:00:00\t00:30:00\tFilm");
    ASSERT_EQ(r->schedule.size(), 3u);
    EXPECT_EQ(r->schedule[0].substr(0, 5), "8/15\t");
    EXPECT_EQ(s.find(2)->present, "");
    EXPECT_EQ(s.service_ids(), (std::vector<uint16_t>{1, 2}));

    const auto rows = schedule_rows(*r);
    // Rows are ordered by section as a number, so 12 follows 8.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].section, "1/15");
    EXPECT_EQ(rows[1].section, "8/15");
    EXPECT_EQ(rows[2].section, "12/15");
    EXPECT_EQ(rows[2].event, "E12");
    // The text export keeps the arrival order.
    const std::string text = from_utf16le(epg_text_export(*r));
    EXPECT_EQ(text.substr(0, 5), "8/15\t");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(from_utf16le(epg_csv_export(rows)).substr(0, 53),
              "Section;Start time;Duration;Event\r\n1/15;2024/01/01 00");
}

TEST(EpgStore, ServiceItemTextsAndTheirIds) {
    EXPECT_EQ(service_item_text("France 5", 0x0405), "France 5 (0x405, 1029)");
    EXPECT_EQ(service_item_text("", 1), "(0x1, 1)");
    struct Case {
        const char* item;
        std::optional<uint16_t> id;
    } cases[] = {
        {"Rai 1 HD (0x1, 1)", 1}, {"M6 (0x401, 1025)", 1025},    {"(0xFFFF, 65535)", 65535},
        {"broken", std::nullopt}, {"x (0x1, 1a)", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(service_id_of_item(c.item), c.id) << c.item;
}

TEST(EpgStore, LinesWithoutTabsAndCsvQuoting) {
    EXPECT_EQ(split_present_line("no tabs").event, "");
    // The first three tabs split off section, start and duration; the rest, tab included, is the
    // event, which CSV quotes because of its semicolon and quotes, doubling each quote.
    const EpgRow r = split_schedule_line("3/4\tstart\tdur\tA; \"B\"\tC");
    EXPECT_EQ(r.event, "A; \"B\"\tC");
    EXPECT_EQ(from_utf16le(epg_csv_export({r})),
              "Section;Start time;Duration;Event\r\n3/4;start;dur;\"A; \"\"B\"\"\tC\"\r\n");
    EXPECT_EQ(schedule_compare("x", "1/2"), 0);
    EXPECT_EQ(schedule_compare("10/12", "9/12"), 1);
    EXPECT_EQ(schedule_compare("a/1", "0/1"), 0);
}
