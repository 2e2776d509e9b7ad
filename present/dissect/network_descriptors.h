#pragma once
// DVB descriptors of the NIT, BAT and SDT loops: handlers of the descriptor
// loops' tables.
#include "present/dissect/dissect_context.h"
#include "present/dissect/field_lines.h"

namespace zentrio {

void CountryAvailabilityLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload,
                              TreeNode* node);
void LinkageLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node);
void CellListLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node);
// "descriptor_tag_extension = ..." and the rest as a byte list.
void ExtensionLines(DissectContext& ctx, DescriptorBytes payload, TreeNode* node, bool t2_delivery);
void TerrestrialDeliveryLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload,
                              TreeNode* node);
void SatelliteDeliveryLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload,
                            TreeNode* node);
void ServiceListLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node);
void LogicalChannelLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node);
void FrequencyListLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node);
void ComponentLines(DissectContext& ctx, uint8_t tag, DescriptorBytes payload, TreeNode* node);

}  // namespace zentrio
