// A record a reader holds stays whole while the decoder replaces it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/analysis/tables/decoder_fixture.h"

namespace zentrio::test {
namespace {

using PublishedTest = DecoderTest;

// The held shared pointers keep the old PAT, program list and PMT whole after a new PAT version is
// published and tables_free drops the context's references.
TEST_F(PublishedTest, HeldRecordSurvivesItsReplacement) {
    feed_section(0, pat_section(1, 0, {{1, 0x100}, {2, 0x200}}));
    feed_section(0x100, pmt_section(1, 0, 0x101, {{0x02, 0x101}}));
    const auto held_pat = ctx.pat.load();
    const auto held_programs = ctx.programs.load();
    const auto held_pmt = held_programs->programs[0].pmt;
    ASSERT_TRUE(held_pat && held_pmt);
    // A copy of the section bytes, taken before replacement, to compare with the held record
    // afterwards.
    const std::vector<uint8_t> bytes = held_pat->section;

    feed_section(0, pat_section(1, 1, {{3, 0x300}}));
    tables_free(ctx);
    // Freed memory would show under the address sanitizer here.
    EXPECT_EQ(held_pat->section, bytes);
    EXPECT_EQ(held_pat->programs.size(), 2u);
    EXPECT_EQ(held_programs->programs[0].pmt->streams.at(0).elementary_pid, 0x101);
    EXPECT_EQ(held_pmt->pcr_pid, 0x101);
    // tables_free empties the published PAT slot, while the held record still lists its two
    // programs.
    EXPECT_FALSE(ctx.pat.load());
}

// A reader thread loads pat and programs while the decoder keeps replacing them; any PAT it sees
// must agree with its own version, which a record read mid-build would break.
TEST_F(PublishedTest, ReaderThreadNeverSeesAHalfBuiltRecord) {
    std::atomic<bool> done{false};
    std::atomic<int> checked{0};
    std::thread reader([&] {
        while (!done.load()) {
            auto pat = ctx.pat.load();
            auto programs = ctx.programs.load();
            if (pat) {  // every PAT this test sends lists as many programs as its version + 1.
                EXPECT_EQ(pat->programs.size(), size_t((pat->version >> 1) + 1));
                // Twelve fixed bytes (header and CRC) plus four per program: version 2 gives 3
                // programs and 24 bytes.
                EXPECT_EQ(pat->section.size(), 12u + 4u * pat->programs.size());
                checked.fetch_add(1);
            }
            if (programs) {
                // No PAT here lists more than 31 programs, so a larger program list would show a
                // broken record.
                EXPECT_LE(programs->programs.size(), 32u);
            }
        }
    });
    for (int round = 0; round < 400; ++round) {
        // round % 31 keeps the version within 0..30, giving 1 to 31 programs, and consecutive
        // rounds always differ in version so each PAT is replaced.
        const uint8_t version = uint8_t(round % 31);
        std::vector<PatProgram> programs;
        for (int i = 0; i <= version; ++i) programs.push_back({uint16_t(i + 1), uint16_t(0x100 + i)});
        feed_section(0, pat_section(1, version, programs));
        feed_section(0x100, pmt_section(1, version, 0x101, {{0x02, 0x101}}));
    }
    done = true;
    reader.join();
    EXPECT_EQ(count(Etr::CrcError), 0);
}

}  // namespace
}  // namespace zentrio::test
