#pragma once
// Field-by-field dissection of every table into tree lines. Each function
// takes the raw section (table_id through CRC_32) kept by the decoder and
// writes under the given node; none reads past the bytes it is given.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/tables/table_records.h"
#include "present/dissect/dissect_context.h"

namespace zentrio {

using Bytes = std::span<const uint8_t>;

// The five header lines; returns section_length.
uint16_t DissectSectionHeader(DissectContext& ctx, TreeNode* node, Bytes section);

void DissectPat(DissectContext& ctx, TreeNode* node, Bytes section);
void DissectCat(DissectContext& ctx, TreeNode* node, Bytes section);
// Adds the PCR PID to the PCR list and stream_type 5 PIDs to the private list.
void DissectPmt(DissectContext& ctx, TreeNode* node, Bytes section);

// NIT (network form) or BAT (bouquet form); a NIT actual's network name
// becomes the context's network_name.
void DissectNitBat(DissectContext& ctx, TreeNode* node, Bytes section, bool is_bat);
void DissectSdt(DissectContext& ctx, TreeNode* node, Bytes section);

// Appends one programme-guide line per event to `epg_lines`.
void DissectEit(DissectContext& ctx, TreeNode* node, Bytes section,
                std::vector<std::string>& epg_lines);
void DissectSt(DissectContext& ctx, TreeNode* node, Bytes section);
void DissectAit(DissectContext& ctx, TreeNode* node, Bytes section);
// `mip` starts with the 4-byte packet header; runs the MIP timing check.
void DissectMip(DissectContext& ctx, TreeNode* node, Bytes mip);

// The RST and TDT/TOT branches find or add their own nodes under the root.
void ShowRst(DissectContext& ctx, Bytes section);

// `flags` holds the time record's presence bits (kTdtSeen, kTotSeen);
// `payload` is the time record's copy (first section on); clears the flags shown.
void ShowTdtTot(DissectContext& ctx, Bytes payload, uint8_t& flags);

}  // namespace zentrio
