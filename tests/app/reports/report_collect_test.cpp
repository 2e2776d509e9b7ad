// The report's facts gathered without Qt: the cell forms of the measured
// values, the PCR table rows and the RF tables of a display.
#include <gtest/gtest.h>

#include "app/reports/report_collect.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/rf/rf_shared.h"

namespace zentrio::report {
namespace {

// level_cell gives two decimals with comma thousands separators, rounding half away from zero in
// the shown case (12.345 becomes "12.35"). A negative value that rounds to zero loses its sign, so
// -0.001 reads "0.00".
TEST(ReportCells, LevelsAndRatios) {
    const std::pair<double, const char*> levels[] = {{0, "0.00"},
                                                     {12.345, "12.35"},
                                                     {1234.5, "1,234.50"},
                                                     {-1234567.891, "-1,234,567.89"},
                                                     {-0.001, "0.00"}};
    for (const auto& [v, text] : levels) EXPECT_EQ(level_cell(v), text) << v;
    // ratio_cell writes scientific notation with two decimals. Zero is not written as "0.00E+00"
    // but as the floor text "< 1.0E-08".
    const std::pair<double, const char*> ratios[] = {
        {0, "< 1.0E-08"}, {1.234e-5, "1.23E-05"}, {2.5e-3, "2.50E-03"}, {1, "1.00E+00"}};
    for (const auto& [v, text] : ratios) EXPECT_EQ(ratio_cell(v), text) << v;
}

// pcr_table_row splits a PCR list line at " - " into a PID cell and a services cell. The PID cell
// keeps its trailing space, and a leading "service " word is dropped from the second cell.
TEST(ReportCells, PcrListRows) {
    EXPECT_EQ(pcr_table_row("0x100 (256) - service 0x1 (1)"),
              (std::vector<std::string>{"0x100 (256) ", "0x1 (1)"}));
    EXPECT_EQ(pcr_table_row("0x100 (256) - 0x1 (1), 0x2 (2)"),
              (std::vector<std::string>{"0x100 (256) ", "0x1 (1), 0x2 (2)"}));
    // With no dash the row is two empty cells rather than the whole line in the first cell.
    EXPECT_EQ(pcr_table_row("0x100 (256)"), (std::vector<std::string>{"", ""}));
    // A dash with nothing after it still yields the PID cell and an empty services cell.
    EXPECT_EQ(pcr_table_row("0x100 (256) -"), (std::vector<std::string>{"0x100 (256) ", ""}));
}

TEST(ReportRf, TablesFollowTheStandard) {
    // Rows of the parameters table, echo cells only where echoes are
    // measured, T2 tables only for DVB-T2; statistics never seen read "-----".
    struct Case {
        int standard;
        size_t rf_rows;
        bool echoes, t2;
    };
    // Parameter-table rows expected per standard: cable 5, satellite 7, satellite S2 8,
    // terrestrial 10. Only the two terrestrial standards get echo tables.
    const Case cases[] = {{frontend::standard::kDvbC, 5, false, false},
                          {frontend::standard::kDvbT, 10, true, false},
                          {frontend::standard::kDvbT2, 10, true, true},
                          {frontend::standard::kDvbS, 7, false, false},
                          {frontend::standard::kDvbS2, 8, false, false}};
    for (const Case& c : cases) {
        frontend::RfShared shared;
        frontend::RfDisplay display(shared);
        // prepare is called with no measurement fed in, so every statistic stays unseen.
        display.prepare(c.standard, true);
        ReportFacts facts;
        add_rf_section(display, facts);
        // The standard's number is attached to any failure below, so a failing row names its case.
        SCOPED_TRACE(c.standard);
        EXPECT_TRUE(facts.has(kSectionRf));
        EXPECT_EQ(facts.tables["RFTableObj"].size(), c.rf_rows);
        EXPECT_EQ(facts.tables["RFTableObj"][0][0], "Standard");
        EXPECT_EQ(facts.tables.contains("EchoesTableObj"), c.echoes);
        EXPECT_EQ(facts.has(kSectionT2), c.t2);
        EXPECT_EQ(facts.variables["sec_chart"], c.echoes ? "Echoes" : "Equalizer");
        // The error table has three rows, and row 1 is the average. With nothing measured, each of
        // its six value cells reads "-----".
        const Rows& errors = facts.tables["ErrorTableObj"];
        ASSERT_EQ(errors.size(), 3u);
        EXPECT_EQ(errors[1], (std::vector<std::string>{"Average", "-----", "-----", "-----",
                                                       "-----", "-----", "-----"}));
        // One meter is expected per frontend indicator, whatever the standard.
        EXPECT_EQ(facts.meters.size(), frontend::kIndicators);
    }
}

// Each priority list contributes a header row with its total, then one row per counter. Two
// continuity errors make Priority Level 1 read "2", and the single PCR accuracy error falls under
// Priority Level 2.
TEST(ReportEtr, CountsByList) {
    EtrCounters counters;
    counters.increment(Etr::ContinuityCountError);
    counters.increment(Etr::ContinuityCountError);
    counters.increment(Etr::PcrAccuracyError);
    ReportFacts facts;
    add_etr_section(counters, facts);
    const Rows& rows = facts.datasets["Etr"];
    // Header rows plus counter rows: kEtrLists.size() + kEtrCount in all.
    ASSERT_EQ(rows.size(), kEtrLists.size() + kEtrCount);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Priority Level 1", "2"}));
    // Index 4 is counter 1.4, since index 0 is the header and 1.1 to 1.3 fill indexes 1 to 3.
    EXPECT_EQ(rows[4], (std::vector<std::string>{"    1.4 Continuity_count_error", "2"}));
    // The second header sits at index 7, so priority 1 has six counter rows below its header.
    EXPECT_EQ(rows[7], (std::vector<std::string>{"Priority Level 2", "1"}));
}

}  // namespace
}  // namespace zentrio::report
