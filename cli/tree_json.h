#pragma once
// The Tables view as JSON: per node its caption, kind, value, byte range
// within its section, a cut-short flag and its children.
#include <nlohmann/json.hpp>

#include "present/tree/text_tree.h"

namespace zentrio::cli {

nlohmann::ordered_json tree_json(const TextTree& tree);

}  // namespace zentrio::cli
