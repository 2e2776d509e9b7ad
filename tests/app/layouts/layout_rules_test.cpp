// The layouts' rules without a window: DPI scaling, when the RF boxes
// change form and the lists panel's share of a short window.
#include <gtest/gtest.h>

#include "app/layouts/layout_rules.h"

namespace zentrio {
namespace {

TEST(LayoutRules, ScaledRoundsToNearest) {
    const struct {
        int value, dpi, expected;
    } cases[] = {{150, 96, 150}, {150, 192, 300}, {13, 144, 20}, {15, 120, 19},
                 {45, 144, 68},  {-4, 144, -6},   {1, 96, 1},    {0, 240, 0}};
    for (const auto& c : cases) EXPECT_EQ(scaled(c.value, c.dpi), c.expected) << c.value;
}

TEST(LayoutRules, ArrangementOfEachLayoutAndAnySize) {
    // The seven layouts at 96 DPI: compact boxes for 0, 3 and 4, the small
    // arrangement for 0 to 3 (the full-screen one on a 1920 x 1080 screen).
    const RfArrangement expected[kLayoutCount] = {{true, true},  {false, true}, {false, true},
                                                  {true, true},  {true, false}, {false, false},
                                                  {false, false}};
    for (int i = 0; i < kLayoutCount; ++i) {
        const LayoutSpec& l = kLayouts[size_t(i)];
        const int w = l.width ? l.width : 1920, h = l.height ? l.height : 1040;
        EXPECT_EQ(rf_arrangement(w, h, 96), expected[i]) << l.caption;
        EXPECT_EQ(small_layout(i), expected[i].small) << l.caption;
    }
    // Dragged sizes, and the same window on a 192 DPI screen has half the room.
    EXPECT_EQ(rf_arrangement(1280, 720, 96), (RfArrangement{true, true}));
    EXPECT_EQ(rf_arrangement(1599, 959, 96), (RfArrangement{true, true}));
    EXPECT_EQ(rf_arrangement(1600, 960, 96), (RfArrangement{false, false}));
    EXPECT_EQ(rf_arrangement(3840, 2160, 96), (RfArrangement{false, false}));
    EXPECT_EQ(rf_arrangement(1920, 1080, 192), (RfArrangement{true, true}));
    EXPECT_EQ(rf_arrangement(3840, 2160, 192), (RfArrangement{false, false}));
}

TEST(LayoutRules, SmallAndLarge) {
    for (int i = 0; i < kLayoutCount; ++i) EXPECT_EQ(small_layout(i), i <= 3) << i;
    EXPECT_FALSE(small_layout(-1));
}

TEST(LayoutRules, ListsPanelGivesUpHeightToThePages) {
    const struct {
        int wanted, total, least, expected;
    } cases[] = {
        {280, 950, 110, 280},  // a tall window: as given
        {280, 540, 110, 180},  // a short one: a third of the centre
        {120, 540, 110, 120},  // dragged smaller: as dragged
        {60, 540, 110, 110},   // never below the lists' least height
        {280, 300, 110, 110},  //
        {280, 90, 110, 90},    // nor more than there is
        {280, 0, 110, 0},      // not laid out yet
    };
    for (const auto& c : cases)
        EXPECT_EQ(lists_panel_height(c.wanted, c.total, c.least), c.expected)
            << c.wanted << " of " << c.total;
}

}  // namespace
}  // namespace zentrio
