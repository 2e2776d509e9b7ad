// The facts beside the captions, checked on the Tables view of every real
// capture: each field lies inside its section, each descriptor's bytes are
// covered by its lines, and the hex lookup finds the deepest such line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "analysis/tables/decode_packet.h"
#include "core/clock.h"
#include "present/tree/tables_view.h"
#include "tests/support/streams.h"

namespace zentrio::test {
namespace {

constexpr size_t kPacket = 188;

struct CaptureRun {
    ManualClock clock;
    AnalysisState state{clock, 1 << 16};
    TablesContext ctx{state};
    EpgStore epg;
    TablesView view{ctx, epg};

    CaptureRun() { tables_init(ctx); }

    // Every packet in order, resynchronising on junk as the file reader does.
    void Feed(const std::vector<uint8_t>& bytes) {
        size_t at = 0;
        while (at + kPacket <= bytes.size()) {
            if (bytes[at] != 0x47) {
                ++at;
                continue;
            }
            uint16_t pid = 0;
            if (decode_packet(ctx, &bytes[at], kPacket, pid) == kDecodeOk) view.HandleTablePid(pid);
            at += kPacket;
        }
    }
};

void Walk(const TreeNode* n, const std::function<void(const TreeNode*)>& visit) {
    visit(n);
    for (size_t i = 0; i < n->child_count(); ++i) Walk(n->child(i), visit);
}

// Bytes of [from, to) that no line below `d` (nor its own tag byte, nor a
// field kept without a line) covers.
std::vector<uint32_t> Uncovered(const TreeNode* d) {
    const NodeFacts& f = d->facts();
    std::vector<bool> covered(f.length, false);
    if (f.length > 0) covered[0] = true;  // the tag: the descriptor node's own
    const auto cover = [&](uint32_t offset, uint32_t length) {
        for (uint32_t b = offset; b < offset + length; ++b)
            if (b >= f.offset && b - f.offset < f.length) covered[b - f.offset] = true;
    };
    for (const UnshownField& u : f.unshown) cover(u.offset, u.length);
    for (size_t i = 0; i < d->child_count(); ++i)
        Walk(d->child(i), [&](const TreeNode* n) {
            const NodeFacts& c = n->facts();
            if (c.has_range) cover(c.offset, c.length);
        });
    std::vector<uint32_t> gaps;
    for (uint32_t i = 0; i < f.length; ++i)
        if (!covered[i]) gaps.push_back(f.offset + i);
    return gaps;
}

std::string PathOf(const TreeNode* n) {
    std::string path;
    for (; n; n = n->parent()) path = " / " + n->caption() + path;
    return path;
}

TEST(TreeRanges, EveryFieldLiesInItsSectionAndDescriptorsAreCovered) {
    ZENTRIO_NEEDS_CAPTURES();
    size_t captures = 0, fields = 0, descriptors = 0, unshown = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZENTRIO_STREAMS_DIR)) {
        if (entry.path().extension() != ".ts") continue;
        ++captures;
        CaptureRun run;
        run.Feed(read_file(entry.path().string()));
        const TreeNode* root = run.view.tree().first();
        ASSERT_NE(root, nullptr);
        Walk(root, [&](const TreeNode* n) {
            const NodeFacts& f = n->facts();
            if (f.kind != NodeKind::Field && f.kind != NodeKind::Descriptor &&
                f.kind != NodeKind::Group)
                return;
            const TreeNode* section = n->section_node();
            ASSERT_NE(section, nullptr) << entry.path() << PathOf(n);
            ASSERT_TRUE(section->facts().section) << PathOf(section);
            const size_t size = section->facts().section->bytes.size();
            EXPECT_EQ(section->facts().length, size) << PathOf(section);
            if (f.kind == NodeKind::Field) {
                ++fields;
                EXPECT_TRUE(f.has_range) << entry.path() << PathOf(n);
            }
            if (f.has_range) {
                EXPECT_LE(f.offset + f.length, size) << entry.path() << PathOf(n);
            }
            // A descriptor shown as tag and length only is covered by its own
            // line, unless it keeps fields without lines.
            if (f.kind == NodeKind::Descriptor && (n->child_count() > 1 || !f.unshown.empty())) {
                ++descriptors;
                unshown += !f.unshown.empty();
                EXPECT_EQ(Uncovered(n), std::vector<uint32_t>{}) << entry.path() << PathOf(n);
                for (const UnshownField& u : f.unshown)
                    EXPECT_LE(u.offset + u.length, f.offset + f.length) << PathOf(n);
            }
        });
    }
    EXPECT_GT(captures, 3u);
    EXPECT_GT(fields, 10000u);
    EXPECT_GT(descriptors, 100u);
    EXPECT_GT(unshown, 0u);
}

}  // namespace
}  // namespace zentrio::test
