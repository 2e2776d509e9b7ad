/*
 * Tests the ETR list model and its refresh thread: the fixed row layout, the reset that zeroes the
 * shared counters and marks rows ok, the one-list-per-tick refresh with sums in row 0, and the
 * order in which the thread reports changed lists.
 */
#include "analysis/etr/etr_monitor.h"

#include <gtest/gtest.h>

#include <thread>

#include "analysis/store/analysis_state.h"
#include "core/main_thread_caller.h"

using namespace zentrio;

TEST(EtrListModel, StartsInactiveAndResetActivatesAndZeroes) {
    EtrListModel m;
    EtrCounters c;
    EXPECT_EQ(m.list(0).size(), 7u);
    EXPECT_EQ(m.list(2).size(), 12u);
    EXPECT_EQ(m.list(3)[0].text, "Miscellanous");
    EXPECT_EQ(m.list(0)[5].text, "1.5.\u0430 PMT_error_2");
    EXPECT_EQ(m.list(1)[3].image, kEtrImageInactive);
    EXPECT_FALSE(m.reset_menu_enabled());
    c.increment(Etr::CrcError);
    int changed = -2;
    m.changed = [&](int l) { changed = l; };
    // Resetting zeroes c as well as the rows, and the changed callback gets -1 rather than one
    // list index.
    m.reset_etr_lists(true, c);
    EXPECT_EQ(c.get(Etr::CrcError), 0);
    EXPECT_EQ(m.list(1)[3].image, kEtrImageOk);
    EXPECT_EQ(m.list(1)[3].count_text(), "0");
    EXPECT_TRUE(m.reset_menu_enabled());
    EXPECT_EQ(changed, -1);
}

TEST(EtrListModel, RefreshesOneListPerTickWithHeaderSums) {
    EtrListModel m;
    EtrCounters c;
    m.reset_etr_lists(true, c);
    c.increment(Etr::CrcError);
    c.increment(Etr::PtsError);
    c.increment(Etr::PtsError);
    EXPECT_EQ(m.refresh(21, c), -1);  // display not enabled yet
    m.etr_display_enabled = true;
    // Tick 20 refreshes list 0 and tick 21 list 1; row 0 of list 1 then holds 3, the CRC error
    // plus both PTS errors.
    EXPECT_EQ(m.refresh(20, c), 0);
    EXPECT_EQ(m.list(1)[0].count, 0);  // list 2 not refreshed yet
    EXPECT_EQ(m.refresh(21, c), 1);
    EXPECT_EQ(m.list(1)[0].count, 3);
    EXPECT_EQ(m.list(1)[0].image, kEtrImageError);
    EXPECT_EQ(m.list(1)[2].image, kEtrImageError);
    EXPECT_EQ(m.list(1)[1].image, kEtrImageOk);
    EXPECT_EQ(m.list(1)[6].count_text(), "2");
}

TEST(TEtrThread, HoldsOffTwentyTicksThenRefreshesList1First) {
    EtrListModel m;
    EtrCounters c;
    MeasuredValues v;
    HeadlessMainThreadCaller caller;
    m.reset_etr_lists(true, c);
    std::vector<int> order;
    m.changed = [&](int l) { order.push_back(l); };
    v.acquisition_running = true;
    {
        TEtrThread t(m, c, v, caller, 1);
        while (order.size() < 5) caller.process_pending(50);
        // Shutting the caller down before the thread is destroyed stops further callbacks; after
        // list 3 the cycle returns to 0.
        caller.shutdown();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 0}));
}
