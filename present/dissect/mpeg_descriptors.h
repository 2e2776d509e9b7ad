#pragma once
// Bodies of the MPEG descriptors the PSI tables dissect.
#include "present/dissect/field_lines.h"

namespace zentrio {

void CaDescriptorLines(TextTree& tree, std::span<const uint8_t> payload, TreeNode* node);
void LanguageDescriptorLines(TextTree& tree, std::span<const uint8_t> payload, TreeNode* node);
void MaximumBitrateLines(TextTree& tree, std::span<const uint8_t> payload, TreeNode* node);
void RegistrationLines(TextTree& tree, std::span<const uint8_t> payload, TreeNode* node);
void TeletextLines(TextTree& tree, std::span<const uint8_t> payload, TreeNode* node);
void ApplicationSignallingLines(TextTree& tree, std::span<const uint8_t> payload, TreeNode* node);
// "descriptor_data = [0x..] ..." (a space after every byte).
void DescriptorDataLine(TextTree& tree, std::span<const uint8_t> payload, TreeNode* node);

}  // namespace zentrio
