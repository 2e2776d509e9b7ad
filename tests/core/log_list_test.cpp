/*
 * Checks LogList as a bounded log: it keeps the newest lines up to its capacity, counts the lines
 * pushed out, and numbers lines from the first one ever added.
 */
#include "core/log_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zentrio::LogList;
using Lines = std::vector<std::string>;

TEST(LogList, KeepsTheLatestLinesAndCountsTheDropped) {
    LogList log(3);
    log.add("a");
    log.add("b");
    uint64_t dropped = 99;
    // snapshot writes out the dropped count even when it is zero, overwriting the 99.
    EXPECT_EQ(log.snapshot(&dropped), (Lines{"a", "b"}));
    EXPECT_EQ(dropped, 0u);
    for (const char* line : {"c", "d", "e"}) log.add(line);
    EXPECT_EQ(log.snapshot(&dropped), (Lines{"c", "d", "e"}));
    EXPECT_EQ(dropped, 2u);
    EXPECT_EQ(log.size(), 3u);
    // Line numbers count every line ever added: 0 "a" .. 4 "e".
    EXPECT_EQ(log.lines_since(0), (Lines{"c", "d", "e"}));
    // lines_since(0) gave only the lines still kept; from 3 that is d and e, and from 5, the next
    // number to be added, nothing.
    EXPECT_EQ(log.lines_since(3), (Lines{"d", "e"}));
    EXPECT_EQ(log.lines_since(5), Lines{});
    log.clear();
    EXPECT_EQ(log.dropped(), 0u);
    EXPECT_EQ(log.snapshot(), Lines{});
}

TEST(LogList, MemoryStaysBoundedOverALongDamagedRun) {
    LogList log;
    for (int i = 0; i < 250'000; ++i) log.add("256;CC;1;2;3;" + std::to_string(i * 188));
    EXPECT_EQ(log.size(), LogList::kDefaultCapacity);
    EXPECT_EQ(log.dropped(), 250'000 - LogList::kDefaultCapacity);
    EXPECT_EQ(log.snapshot().back(), "256;CC;1;2;3;" + std::to_string(249'999 * 188));
}
