#pragma once
// DVB descriptors of the NIT, BAT and SDT loops.
#include "present/dissect/dissect_context.h"
#include "present/dissect/field_lines.h"

namespace zentrio {

void CountryAvailabilityLines(TextTree& tree, DescriptorBytes payload, TreeNode* node);
void LinkageLines(TextTree& tree, DescriptorBytes payload, TreeNode* node);
void CellListLines(TextTree& tree, DescriptorBytes payload, TreeNode* node);
// "descriptor_tag_extension = ..." and the rest as a byte list.
void ExtensionLines(TextTree& tree, DescriptorBytes payload, TreeNode* node, bool t2_delivery);
void TerrestrialDeliveryLines(TextTree& tree, DescriptorBytes payload, TreeNode* node);
void SatelliteDeliveryLines(TextTree& tree, DescriptorBytes payload, TreeNode* node);
void ServiceListLines(TextTree& tree, DescriptorBytes payload, TreeNode* node);
void LogicalChannelLines(TextTree& tree, DescriptorBytes payload, TreeNode* node);
void FrequencyListLines(TextTree& tree, DescriptorBytes payload, TreeNode* node);
void ComponentLines(DissectContext& ctx, DescriptorBytes payload, TreeNode* node);

}  // namespace zentrio
