// A file another program cuts short or extends while it is analysed: the
// input ends cleanly at the new size, or the run fails with a clear error
// when bytes it had read are gone, never a crash; bytes appended before the
// end is reached are read too. The change is made between two blocks, from
// the run's own per-transfer hook, so each case takes the same path each time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/analysis_run.h"
#include "tests/support/packet_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kBlockPackets = 4096;  // 188 pages: the blocks are mapped, not copied
constexpr size_t kBlock = kBlockPackets * 188;
constexpr size_t kBlocks = 12;

Bytes stream(size_t packets, size_t first = 0) {
    Bytes out;
    out.reserve(packets * 188);
    for (size_t i = first; i < first + packets; ++i)
        zentrio::test::append(out, zentrio::test::make_packet({.cc = uint8_t(i & 15)}));
    return out;
}

TEST(CutFile, EndsAtTheNewSizeOrFailsClearlyAndFollowsGrowth) {
    struct Case {
        const char* name;
        bool append;      // else cut
        size_t bytes;     // the size cut to, or the bytes appended
        bool ok;          // else fails with a message
        size_t analysed;  // bytes read when ok
    };
    const Case cases[] = {
        {"cut ahead of the reading", false, 8 * kBlock, true, 8 * kBlock},
        {"cut ahead, inside a packet", false, 8 * kBlock + 100, true, 8 * kBlock + 100},
        {"cut below what was read", false, kBlock, false, 0},
        {"cut to nothing", false, 0, false, 0},
        {"appended to", true, 2 * kBlock, true, (kBlocks + 2) * kBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char name[] = "/tmp/zentrio-cut-file-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        const Bytes bytes = stream(kBlocks * kBlockPackets);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));

        zentrio::cli::RunOptions options;
        options.source = name;
        options.transfer_bytes = kBlock;
        options.nominal_bps = 10'000'000;
        int transfers = 0;
        options.on_transfer = [&] {
            if (++transfers != 3) return;
            if (c.append) {
                const Bytes more = stream(c.bytes / 188, bytes.size() / 188);
                ASSERT_EQ(pwrite(fd, more.data(), more.size(), off_t(bytes.size())),
                          ssize_t(more.size()));
            } else {
                ASSERT_EQ(ftruncate(fd, off_t(c.bytes)), 0);
            }
        };
        zentrio::cli::AnalysisRun run(options);
        std::string error;
        const bool ok = run.run(&error);
        EXPECT_EQ(ok, c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(run.bytes_read(), c.analysed);
            EXPECT_EQ(run.trailing_bytes(), c.analysed % 188);
            EXPECT_EQ(run.state().values.analysed_bytes.load(), c.analysed / 188 * 188);
            EXPECT_EQ(run.shrank_to().has_value(), !c.append);
            EXPECT_EQ(run.shrank_to().value_or(0), c.append ? 0 : c.bytes);
        } else {
            EXPECT_NE(error.find("cut short"), std::string::npos) << error;
        }
        close(fd);
        unlink(name);
    }
}

}  // namespace
