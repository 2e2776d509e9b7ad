/*
 * Each function forwards one table view's dissection call, with its arguments unchanged, to the
 * matching DissectX or ShowX function, so the table views can dissect sections by including only
 * this unit's header.
 */
#include "present/tree/dissect_calls.h"

#include "present/dissect/dissect.h"

namespace zentrio::tree_dissect {

void Pat(DissectContext& ctx, TreeNode* node, Bytes section) {
    DissectPat(ctx, node, section);
}
void Cat(DissectContext& ctx, TreeNode* node, Bytes section) {
    DissectCat(ctx, node, section);
}
void Pmt(DissectContext& ctx, TreeNode* node, Bytes section) {
    DissectPmt(ctx, node, section);
}
void NitBat(DissectContext& ctx, TreeNode* node, Bytes section, bool is_bat) {
    DissectNitBat(ctx, node, section, is_bat);
}
void Sdt(DissectContext& ctx, TreeNode* node, Bytes section) {
    DissectSdt(ctx, node, section);
}
void Eit(DissectContext& ctx, TreeNode* node, Bytes section, std::vector<std::string>& epg_lines) {
    DissectEit(ctx, node, section, epg_lines);
}
void St(DissectContext& ctx, TreeNode* node, Bytes section) {
    DissectSt(ctx, node, section);
}
void Ait(DissectContext& ctx, TreeNode* node, Bytes section) {
    DissectAit(ctx, node, section);
}
void Mip(DissectContext& ctx, TreeNode* node, Bytes mip) {
    DissectMip(ctx, node, mip);
}
void Rst(DissectContext& ctx, Bytes section) {
    ShowRst(ctx, section);
}
void TdtTot(DissectContext& ctx, Bytes payload, uint8_t& flags) {
    // Fails the build unless the presence bits match the values the header promises (bit 0 for
    // TDT, bit 4 for TOT), so flags that callers build from that description mean the same to
    // ShowTdtTot.
    static_assert(kTdtSeen == 0x01 && kTotSeen == 0x10);
    ShowTdtTot(ctx, payload, flags);
}

}  // namespace zentrio::tree_dissect
