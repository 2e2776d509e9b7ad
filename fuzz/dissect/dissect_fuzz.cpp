// Arbitrary bytes as a section of every table kind, as a MIP packet, as the
// time record's payload and as a tree snapshot. The first byte picks the
// table id written over the input's first byte, so each kind is reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "present/dissect/dissect.h"
#include "present/tree/tree_snapshot.h"

namespace {

constexpr uint8_t kTableIds[] = {0x00, 0x01, 0x02, 0x40, 0x41, 0x42, 0x46, 0x4A,
                                 0x4E, 0x50, 0x60, 0x70, 0x71, 0x72, 0x73, 0x74};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zentrio;
    if (size == 0) return 0;
    std::vector<uint8_t> section(data + 1, data + size);
    if (!section.empty()) section[0] = kTableIds[data[0] % sizeof kTableIds];
    const Bytes bytes(section);

    TextTree tree;
    EtrCounters etr;
    DissectContext ctx(tree);
    ctx.etr = &etr;
    TreeNode* root = tree.AddTreeNode(nullptr, "Tables");
    std::vector<std::string> epg;

    switch (data[0] >> 4) {
        case 0:
            DissectPat(ctx, tree.AddTreeNode(root, "PAT"), bytes);
            DissectCat(ctx, tree.AddTreeNode(root, "CAT"), bytes);
            DissectPmt(ctx, tree.AddTreeNode(root, "PMT"), bytes);
            break;
        case 1:
            DissectNitBat(ctx, tree.AddTreeNode(root, "NIT"), bytes, false);
            DissectNitBat(ctx, tree.AddTreeNode(root, "BAT"), bytes, true);
            break;
        case 2:
            DissectSdt(ctx, tree.AddTreeNode(root, "SDT"), bytes);
            break;
        case 3:
            DissectEit(ctx, tree.AddTreeNode(root, "EIT"), bytes, epg);
            break;
        case 4:
            DissectAit(ctx, tree.AddTreeNode(root, "AIT"), bytes);
            DissectSt(ctx, tree.AddTreeNode(root, "ST"), bytes);
            break;
        case 5:
            // The MIP keeps its packet header: use the input as it is.
            for (int i = 0; i < 4; ++i)
                DissectMip(ctx, tree.AddTreeNode(root, "MIP"), Bytes(data + 1, size - 1));
            break;
        case 6: {
            ShowRst(ctx, bytes);
            uint8_t flags = kTdtSeen | kTotSeen;
            ShowTdtTot(ctx, Bytes(data + 1, size - 1), flags);
            ShowTdtTot(ctx, Bytes(data + 1, size - 1), flags);
            break;
        }
        case 7: {
            TreeSnapshot snapshot;
            snapshot.Assign(std::vector<uint8_t>(data + 1, data + size));
            TextTree loaded;
            if (snapshot.Load(loaded)) {
                TreeSnapshot again;
                again.Save(loaded);
            }
            break;
        }
        default: {
            DissectPat(ctx, tree.AddTreeNode(root, "PAT"), bytes);
            DissectPmt(ctx, tree.AddTreeNode(root, "PMT"), bytes);
            DissectNitBat(ctx, tree.AddTreeNode(root, "NIT"), bytes, false);
            DissectSdt(ctx, tree.AddTreeNode(root, "SDT"), bytes);
            DissectEit(ctx, tree.AddTreeNode(root, "EIT"), bytes, epg);
            DissectAit(ctx, tree.AddTreeNode(root, "AIT"), bytes);
            break;
        }
    }
    // Everything written must survive a snapshot round trip.
    TreeSnapshot s;
    s.Save(tree);
    TextTree copy;
    s.set_position(0);
    if (!s.Load(copy)) __builtin_trap();
    return 0;
}
