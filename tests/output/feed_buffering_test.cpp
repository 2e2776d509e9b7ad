/*
 * Checks when the TV feed is read straight from the socket: only when the socket buffer can hold
 * at least a quarter second at the stream's rate. It also checks how the system's buffer cap is
 * read from a file.
 */
#include "output/tv/feed_buffering.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace zentrio;

TEST(FeedBuffering, ReadDirectOnlyWhereTheSocketHoldsAQuarterSecond) {
    constexpr int64_t kDefaultCap = 212'992;  // a system left as installed
    constexpr int64_t kRaisedCap = 4 * 1024 * 1024;
    struct Case {
        double rate_bps;
        int64_t cap;
        bool direct;
    };
    // Held time is cap times 8 divided by rate: 212992 at 5e6 gives 341 ms, so direct. A cap above
    // 8 MiB counts as 8 MiB, so 64 MiB at 250e6 gives 268 ms. A rate of zero or less, or a cap of
    // zero, never reads direct.
    const Case cases[] = {
        {5e6, kDefaultCap, true},    // 341 ms
        {7e6, kDefaultCap, false},   // 243 ms
        {100e6, kRaisedCap, true},   // 336 ms
        {140e6, kRaisedCap, false},  // 240 ms
        {250e6, 64 << 20, true},     // only the 8 MiB asked counts: 268 ms
        {300e6, 64 << 20, false},    // 224 ms
        {0, kRaisedCap, false},      // rate not known yet
        {-1, kRaisedCap, false},     // no rate
        {5e6, 0, false},             // cap not known
    };
    for (const Case& c : cases)
        EXPECT_EQ(feed_read_direct(c.rate_bps, c.cap), c.direct) << c.rate_bps << " " << c.cap;
}

// Empty, non-numeric and negative contents all read as 0, and so does a file that no longer
// exists.
TEST(FeedBuffering, TheSystemsCapIsReadAndAnUnreadableOneIsUnknown) {
    const auto path = std::filesystem::temp_directory_path() / "zentrio_rmem_max_test";
    const struct {
        const char* text;
        int64_t cap;
    } cases[] = {{"4194304\n", 4194304}, {"", 0}, {"lots\n", 0}, {"-5\n", 0}};
    for (const auto& c : cases) {
        std::ofstream(path) << c.text;
        EXPECT_EQ(socket_buffer_limit(path.c_str()), c.cap) << c.text;
    }
    std::filesystem::remove(path);
    EXPECT_EQ(socket_buffer_limit(path.c_str()), 0);
}
