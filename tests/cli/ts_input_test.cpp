// The file input hands on whole packets only, whatever the read boundaries
// of the source, and counts what it skips.
#include "cli/ts_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/log_list.h"
#include "core/packet_offsets.h"
#include "tests/support/packet_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zentrio::cli::ByteSource;
using zentrio::cli::TsInput;

// Serves `bytes` in reads of the given sizes, in turn; a 0 fails the read.
// Mapped, it shows them all at once instead, as a mapped file does.
class ChunkedSource final : public ByteSource {
  public:
    // Reads take their sizes from `reads` in turn, wrapping around, so {1, 2, 3, 1000} gives 1, 2,
    // 3, 1000, 1, 2 and so on.
    ChunkedSource(Bytes bytes, std::vector<size_t> reads, bool mapped = false)
        : bytes_(std::move(bytes)), reads_(std::move(reads)), mapped_(mapped) {}
    // Unmapped, it returns null with size 0, so the input has to fall back to read().
    const uint8_t* view(size_t* size) override {
        *size = mapped_ ? bytes_.size() : 0;
        return mapped_ ? bytes_.data() : nullptr;
    }
    size_t read(uint8_t* out, size_t size) override {
        const size_t want = reads_[next_++ % reads_.size()];
        if (want == 0) {
            failed_ = true;
            return 0;
        }
        // Bounded by the planned size, the caller's room and what is left; at the end it returns 0
        // without setting failed_, which marks the end of input.
        const size_t n = std::min({want, size, bytes_.size() - at_});
        if (n > 0) std::memcpy(out, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    bool failed() const override { return failed_; }
    std::string error() const override { return failed_ ? "Input/output error" : ""; }

  private:
    Bytes bytes_;
    std::vector<size_t> reads_;
    size_t at_ = 0;
    size_t next_ = 0;
    bool failed_ = false;
    bool mapped_;
};

// Each packet gets its own PID, 0x100 + i, so a reordered or duplicated packet changes the bytes.
Bytes packets(int count, int first = 0) {
    Bytes out;
    for (int i = first; i < first + count; ++i)
        zentrio::test::append(out, zentrio::test::make_packet({.pid = uint16_t(0x100 + i)}));
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes cut(Bytes b, size_t n) {
    // Drops the last n bytes, which requires n ≤ size.
    b.resize(b.size() - n);
    return b;
}

struct Drained {
    bool opened = false;
    Bytes stream;
    std::vector<size_t> blocks;
    size_t in_place = 0;  // blocks shown where they lie in a mapped input
};

// The view is taken before the source moves into the input; moving the unique_ptr leaves the
// ChunkedSource where it is, so the pointer stays valid.
Drained drain(TsInput& input, Bytes bytes, std::vector<size_t> reads, size_t block,
              bool mapped = false) {
    Drained d;
    std::string error;
    auto source = std::make_unique<ChunkedSource>(std::move(bytes), std::move(reads), mapped);
    size_t size = 0;
    const uint8_t* view = source->view(&size);
    d.opened = input.open(std::move(source), "test", &error);
    if (!d.opened) return d;
    for (;;) {
        const zentrio::cli::InputBlock b = input.next_block(block);
        // An empty block marks the end of input.
        if (b.empty()) break;
        // A block shown in place is the input's bytes at its offset.
        if (b.offset >= 0) {
            EXPECT_EQ(b.data, view + b.offset);
            ++d.in_place;
        }
        d.blocks.push_back(b.size);
        d.stream.insert(d.stream.end(), b.data, b.data + b.size);
    }
    return d;
}

}  // namespace

TEST(TsInput, WholePacketsInFullBlocksWhateverTheReadBoundaries) {
    const Bytes clean = packets(40);
    const std::vector<std::vector<size_t>> reads = {{1}, {187, 189}, {5000}, {1, 2, 3, 1000}};
    // Four residues, four read patterns and three block sizes make 48 combinations.
    for (size_t residue : {size_t(0), size_t(1), size_t(100), size_t(187)}) {
        for (const auto& r : reads) {
            for (size_t block : {size_t(188), size_t(1000), size_t(1 << 20)}) {
                SCOPED_TRACE(testing::Message() << "residue " << residue << ", first read " << r[0]
                                                << ", block " << block);
                Bytes input = clean;
                // The residue is the head of a packet, so it starts with 0x47 and still has to be
                // held back as trailing.
                input.insert(input.end(), clean.begin(), clean.begin() + long(residue));
                TsInput in;
                const Drained d = drain(in, input, r, block);
                ASSERT_TRUE(d.opened);
                EXPECT_EQ(d.stream, clean);
                EXPECT_EQ(d.in_place, 0u);  // read input is always a copy
                // Mapped, the same blocks, each shown where it lies.
                TsInput mapped;
                const Drained m = drain(mapped, input, r, block, true);
                EXPECT_EQ(m.stream, clean);
                // Mapped or read, the block boundaries must be the same.
                EXPECT_EQ(m.blocks, d.blocks);
                EXPECT_EQ(m.in_place, m.blocks.size());
                EXPECT_EQ(mapped.trailing(), residue);
                EXPECT_EQ(mapped.total_read(), input.size());
                // Every block but the last is full: 40 packets are 7520 bytes, so block 1000 gives
                // seven blocks of 1000 and a last one of 520.
                for (size_t i = 0; i + 1 < d.blocks.size(); ++i) EXPECT_EQ(d.blocks[i], block);
                EXPECT_EQ(in.trailing(), residue);
                EXPECT_EQ(in.total_read(), input.size());
                EXPECT_EQ(in.sync_losses(), 0u);
            }
        }
    }
}

TEST(TsInput, SkipsAndCountsWhatIsNotPackets) {
    Bytes noise(300, 0x11);
    // Unlocked noise ahead of the first packet counts as skipped, not as a sync loss.
    noise[10] = noise[198] = 0x47;  // two sync bytes 188 apart are not yet a lock
    Bytes bad_sync = packets(1, 20);
    bad_sync[0] = 0x07;
    struct Case {
        const char* name;
        Bytes input;
        Bytes want;
        uint64_t skipped, losses, loss_bytes, trailing;
        std::vector<std::string> log;
    };
    // 1128 = 6 × 188 is where the damage starts; three packets cut by 20 bytes leave 544 = 2 × 188
    // + 168, with the trailing bytes at 376.
    const std::vector<Case> cases = {
        {"noise before", concat({noise, packets(6)}), packets(6), 300, 0, 0, 0, {}},
        {"noise between",
         concat({packets(6), noise, packets(6, 6)}),
         concat({packets(6), packets(6, 6)}),
         0,
         1,
         300,
         0,
         {"no_sync - input;1128;300"}},
        {"a bad sync byte",
         concat({packets(6), bad_sync, packets(6, 6)}),
         concat({packets(6), packets(6, 6)}),
         0,
         1,
         188,
         0,
         {"no_sync - input;1128;188"}},
        {"noise after",
         concat({packets(6), noise}),
         packets(6),
         0,
         0,
         0,
         300,
         {"trailing - input;1128;300"}},
        {"fewer than five packets, cut",
         cut(packets(3), 20),
         packets(2),
         0,
         0,
         0,
         168,
         {"trailing - input;376;168"}},
        {"a single packet", packets(1), packets(1), 0, 0, 0, 0, {}},
        {"two packets after noise", concat({noise, packets(2)}), packets(2), 300, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool mapped : {false, true}) {
            SCOPED_TRACE(mapped ? "mapped" : "read");
            zentrio::LogList log;
            zentrio::PacketOffsets offsets;
            // The log and offsets are handed in so the test can read back what the input records.
            TsInput in(&log, &offsets);
            // A block that spans a skip is a copy: its bytes do not follow on.
            const Drained d = drain(in, c.input, {4096}, 1000, mapped);
            ASSERT_TRUE(d.opened);
            EXPECT_EQ(d.stream, c.want);
            // Each packet handed on is found again where it lies in the input.
            for (size_t i = 0; (i + 1) * 188 <= d.stream.size(); ++i) {
                // offset_of maps the index of a packet in the output to its byte offset in the
                // input.
                const int64_t at = offsets.offset_of(int64_t(i));
                ASSERT_LE(size_t(at) + 188, c.input.size()) << "packet " << i;
                EXPECT_TRUE(std::equal(d.stream.begin() + long(i * 188),
                                       d.stream.begin() + long(i * 188 + 188),
                                       c.input.begin() + at))
                    << "packet " << i;
            }
            EXPECT_EQ(in.skipped(), c.skipped);
            EXPECT_EQ(in.sync_losses(), c.losses);
            EXPECT_EQ(in.sync_loss_bytes(), c.loss_bytes);
            EXPECT_EQ(in.trailing(), c.trailing);
            // Skipped bytes are excluded from total_read, while sync-loss and trailing bytes are
            // included: 300 noise bytes before six packets give 1128.
            EXPECT_EQ(in.total_read(), c.input.size() - c.skipped);
            // The log must match exactly, so an extra entry fails too.
            EXPECT_EQ(log.snapshot(), c.log);
        }
    }
}

TEST(TsInput, RefusesWhatHoldsNoStreamAndReportsReadErrors) {
    std::string error;
    TsInput empty;
    EXPECT_FALSE(empty.open(std::make_unique<ChunkedSource>(Bytes{}, std::vector<size_t>{100}),
                            "empty.ts", &error));
    EXPECT_EQ(error, "empty.ts is empty");

    // Sync bytes 187 apart never line up at a 188-byte spacing, so no lock is ever found.
    Bytes noise(5 * 1024 * 1024, 0x10);  // more than the probe, sync bytes 187 apart
    for (size_t i = 0; i < noise.size(); i += 187) noise[i] = 0x47;
    TsInput none;
    EXPECT_FALSE(none.open(std::make_unique<ChunkedSource>(noise, std::vector<size_t>{65536}),
                           "noise.ts", &error));
    EXPECT_EQ(error, "noise.ts is not an MPEG transport stream (no 188-byte packets found)");

    TsInput failing;
    // The first read delivers 1000 bytes, enough to open; the second read fails and must show up
    // as failed() with the source's message.
    Drained d = drain(failing, packets(20), {1000, 0}, 188);
    ASSERT_TRUE(d.opened);
    EXPECT_TRUE(failing.failed());
    EXPECT_EQ(failing.error(), "Input/output error");
}
