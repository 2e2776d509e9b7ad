#pragma once
// Bodies of the MPEG descriptors the PSI tables dissect: handlers of the
// descriptor loops' tables.
#include "present/dissect/field_lines.h"

namespace zentrio {

void CaDescriptorLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node);
void LanguageDescriptorLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload,
                             TreeNode* node);
void MaximumBitrateLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node);
void RegistrationLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node);
void TeletextLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node);
void ApplicationSignallingLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload,
                                TreeNode* node);
// "descriptor_data = [0x..] ..." (a space after every byte).
void DescriptorDataLine(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node);
// No line: the payload is kept beside the descriptor's line as
// "descriptor_data" (for loops that show unknown tags as tag and length only).
void DescriptorDataUnshown(DissectContext& ctx, uint8_t tag, DescriptorBytes payload,
                           TreeNode* node);

}  // namespace zentrio
