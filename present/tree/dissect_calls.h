#pragma once
// The dissections as the table views call them. A unit of its own: the
// dissection header and the decoder's record header both name the time
// record's presence bits, so they never meet in one translation unit.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "present/dissect/dissect_context.h"

namespace zentrio::tree_dissect {

using Bytes = std::span<const uint8_t>;

void Pat(DissectContext& ctx, TreeNode* node, Bytes section);
void Cat(DissectContext& ctx, TreeNode* node, Bytes section);
void Pmt(DissectContext& ctx, TreeNode* node, Bytes section);
void NitBat(DissectContext& ctx, TreeNode* node, Bytes section, bool is_bat);
void Sdt(DissectContext& ctx, TreeNode* node, Bytes section);
void Eit(DissectContext& ctx, TreeNode* node, Bytes section, std::vector<std::string>& epg_lines);
void St(DissectContext& ctx, TreeNode* node, Bytes section);
void Ait(DissectContext& ctx, TreeNode* node, Bytes section);
void Mip(DissectContext& ctx, TreeNode* node, Bytes mip);
void Rst(DissectContext& ctx, Bytes section);
// Shows the TDT and/or TOT named by `flags` (bit 0 TDT, bit 4 TOT) and
// clears the bits it showed.
void TdtTot(DissectContext& ctx, Bytes payload, uint8_t& flags);

}  // namespace zentrio::tree_dissect
