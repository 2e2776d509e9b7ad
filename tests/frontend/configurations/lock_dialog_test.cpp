/*
 * Checks LockDialog as a plain object, with no window around it. The tests cover the field layout
 * each standard index shows, how the fields turn into a TuningRequest, and how a previous tuning
 * presets the fields. The dialog is driven by select_standard(), set_frequency() and its public
 * index fields, the same way the configuration window tests drive it through the prompter
 * callback.
 */
#include "frontend/configurations/lock_dialog.h"

#include <gtest/gtest.h>

using namespace zentrio::frontend;

TEST(LockDialog, FieldsOfEachStandard) {
    // One row per standard index. Each row gives the frequency units and default, the second
    // field's label, item count and default item, an optional third field, and whether symbol rate
    // and auto detect are shown. Indexes 3 and 4 take kHz with a default of 1,000,000; the others
    // take MHz with a default of 474.
    struct Case {
        int index;
        const char* frequency_label;
        double frequency;
        const char* second_label;
        size_t second_items;
        const char* second_default;
        const char* third_label;  // nullptr: hidden
        int symbol_rate;          // 0: hidden
        bool auto_detect;
    } cases[] = {
        {0, "Frequency (MHz)", 474.0, "Bandwidth", 3, "8 MHz", nullptr, 0, true},
        {1, "Frequency (MHz)", 474.0, "Bandwidth", 5, "8 MHz", "Lock mode", 0, true},
        {2, "Frequency (MHz)", 474.0, "Constellation", 6, "QAM-Auto", nullptr, 6'875'000, false},
        {3, "Frequency (KHz)", 1'000'000, "Polarization", 2, "Horizontal", "Band", 27'500'000,
         false},
        {4, "Frequency (KHz)", 1'000'000, "Polarization", 2, "Horizontal", "Band", 27'500'000,
         false},
    };
    // Built with index 4, the dialog is named "Channel 5", one past the index. The same dialog is
    // reused for every row, so each select_standard() call has to reset the fields to that
    // standard's defaults.
    LockDialog d(4);
    EXPECT_EQ(d.description, "Channel 5");
    EXPECT_EQ(d.standard_index, 0);
    EXPECT_TRUE(d.ok_enabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        d.select_standard(c.index);
        const LockFieldLayout& l = d.layout();
        EXPECT_EQ(l.frequency_label, c.frequency_label);
        EXPECT_EQ(d.frequency, c.frequency);
        EXPECT_EQ(l.second.label, c.second_label);
        EXPECT_EQ(l.second.items.size(), c.second_items);
        EXPECT_EQ(l.second.items[size_t(d.second_index)], c.second_default);
        EXPECT_EQ(l.has_third, c.third_label != nullptr);
        if (c.third_label) {
            EXPECT_EQ(l.third.label, c.third_label);
            EXPECT_EQ(d.third_index, 0);
        }
        EXPECT_EQ(l.has_symbol_rate, c.symbol_rate != 0);
        EXPECT_EQ(d.symbol_rate, c.symbol_rate);
        EXPECT_EQ(l.has_auto_detect, c.auto_detect);
    }
    // The frequency range of the first standard's field, and no decimals for the kHz field of
    // index 3.
    EXPECT_EQ(lock_field_layout(0).frequency_min, 470.0);
    EXPECT_EQ(lock_field_layout(0).frequency_max, 862.0);
    EXPECT_EQ(lock_field_layout(3).frequency_decimals, 0);
}

TEST(LockDialog, FieldsBecomeTheTuningRequest) {
    // Rows map the dialog index to the request standard: 0 to 0, 1 to 5, 2 to 1, 3 to 2 and 4 to
    // 3. MHz values become Hz (474.166 gives 474,166,000), while kHz values pass through
    // unchanged. The second field picks the bandwidth, constellation or polarisation. For index 0,
    // item 1 is 7 MHz; for index 1, item 0 is 1.7 MHz. For cable, item 3 gives constellation 2 and
    // item 0 gives 100. Both satellite rows carry a fixed 8,000,000 bandwidth.
    struct Case {
        int index;
        double frequency;
        int second, third, symbol_rate;
        TuningRequest want;
    } cases[] = {
        {0, 474.166, 1, 0, 0, {.standard = 0, .frequency = 474'166'000, .bandwidth = 7'000'000}},
        {1,
         650.5,
         0,
         2,
         0,
         {.standard = 5, .frequency = 650'500'000, .bandwidth = 1'700'000, .t2_lock_mode = 2}},
        {2,
         346.6,
         3,
         0,
         6'900'000,
         {.standard = 1, .frequency = 346'600'000, .symbol_rate = 6'900'000, .constellation = 2}},
        {2,
         346.6,
         0,
         0,
         6'900'000,
         {.standard = 1, .frequency = 346'600'000, .symbol_rate = 6'900'000, .constellation = 100}},
        {3,
         1'178'000,
         1,
         1,
         27'500'000,
         {.standard = 2,
          .frequency = 1'178'000,
          .bandwidth = 8'000'000,
          .symbol_rate = 27'500'000,
          .polarisation = 1,
          .band = 1}},
        {4,
         1'178'000,
         0,
         0,
         22'000'000,
         {.standard = 3,
          .frequency = 1'178'000,
          .bandwidth = 8'000'000,
          .symbol_rate = 22'000'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        LockDialog d(0);
        d.select_standard(c.index);
        d.set_frequency(c.frequency);
        d.second_index = c.second;
        d.third_index = c.third;
        d.symbol_rate = c.symbol_rate;
        d.auto_detect = true;
        const LockDialogResult r = d.result({});
        EXPECT_EQ(r.request.standard, c.want.standard);
        EXPECT_EQ(r.request.frequency, c.want.frequency);
        EXPECT_EQ(r.request.bandwidth, c.want.bandwidth);
        EXPECT_EQ(r.request.symbol_rate, c.want.symbol_rate);
        EXPECT_EQ(r.request.constellation, c.want.constellation);
        EXPECT_EQ(r.request.t2_lock_mode, c.want.t2_lock_mode);
        EXPECT_EQ(r.request.polarisation, c.want.polarisation);
        EXPECT_EQ(r.request.band, c.want.band);
        // Auto detect is ticked in every row but carried into the result only for indexes 0 and 1.
        EXPECT_EQ(r.auto_detect, c.index < 2);
    }
}

TEST(LockDialog, PresetFromTheLastTuning) {
    // Reverses the mapping of the previous test: the request's standard picks the index, Hz go
    // back to MHz, and bandwidth, lock mode and constellation pick item indexes. For index 0, 6
    // MHz is item 0 and 8 MHz is item 2; constellation 4 is item 5 and 100 is item 0. For
    // satellite only the standard is taken. A 100 MHz frequency, below the 470 minimum, is clamped
    // to 470.
    struct Case {
        TuningRequest last;
        int index;
        double frequency;
        int second, third, symbol_rate;
    } cases[] = {
        {{.standard = 0, .frequency = 506'000'000, .bandwidth = 6'000'000}, 0, 506.0, 0, 0, 0},
        {{.standard = 5, .frequency = 474'166'000, .bandwidth = 5'000'000, .t2_lock_mode = 1},
         1,
         474.166,
         1,
         1,
         0},
        {{.standard = 1,
          .frequency = 346'600'000,
          .bandwidth = 8'000'000,
          .symbol_rate = 6'900'000,
          .constellation = 4},
         2,
         346.6,
         5,
         0,
         6'900'000},
        {{.standard = 1,
          .frequency = 346'600'000,
          .bandwidth = 8'000'000,
          .symbol_rate = 6'900'000,
          .constellation = 100},
         2,
         346.6,
         0,
         0,
         6'900'000},
        // Satellite: only the standard; the rest are its defaults.
        {{.standard = 3,
          .frequency = 1'178'000,
          .bandwidth = 8'000'000,
          .symbol_rate = 22'000'000,
          .polarisation = 1},
         4,
         1'000'000,
         0,
         0,
         27'500'000},
        // Out of the field's range: held at its edge, as the field would.
        {{.standard = 0, .frequency = 100'000'000, .bandwidth = 8'000'000}, 0, 470.0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last.standard);
        LockDialog d(0);
        d.preset_from(c.last);
        EXPECT_EQ(d.standard_index, c.index);
        EXPECT_DOUBLE_EQ(d.frequency, c.frequency);
        EXPECT_EQ(d.second_index, c.second);
        EXPECT_EQ(d.third_index, c.third);
        EXPECT_EQ(d.symbol_rate, c.symbol_rate);
    }
}
