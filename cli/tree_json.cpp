/*
 * Turns the Tables view's tree into nested JSON, one object per node built by node_json. The tree
 * is walked in pre-order with an explicit stack, so deep trees need no recursion. Each object's
 * children array starts empty and is filled as the walk reaches its children.
 */
#include "cli/tree_json.h"

#include <array>
#include <string_view>
#include <vector>

namespace zentrio::cli {

namespace {

// Indexed by NodeKind's numeric value, so this order must follow that enum.
constexpr std::array<std::string_view, 6> kKindNames{"text",       "table", "section",
                                                     "descriptor", "field", "group"};

nlohmann::ordered_json node_json(const TreeNode& n) {
    const NodeFacts& f = n.facts();
    nlohmann::ordered_json j;
    j["caption"] = n.caption();
    j["kind"] = kKindNames[static_cast<size_t>(f.kind)];
    if (f.has_value) j["value"] = f.value;
    if (f.has_range) {
        j["offset"] = f.offset;
        j["length"] = f.length;
    }
    if (f.kind == NodeKind::Section && f.section) {
        // A negative packet number or file offset means unknown and is omitted.
        if (f.section->packet >= 0) j["packet"] = f.section->packet;
        if (f.section->file_offset >= 0) j["file_offset"] = f.section->file_offset;
    }
    if (f.truncated) j["truncated"] = true;
    if (!f.unshown.empty()) {
        auto& unshown = j["unshown"] = nlohmann::ordered_json::array();
        for (const UnshownField& u : f.unshown) {
            nlohmann::ordered_json field;
            field["name"] = u.name;
            if (u.value) field["value"] = *u.value;
            field["offset"] = u.offset;
            field["length"] = u.length;
            unshown.push_back(std::move(field));
        }
    }
    j["children"] = nlohmann::ordered_json::array();
    return j;
}

}  // namespace

nlohmann::ordered_json tree_json(const TextTree& tree) {
    nlohmann::ordered_json top = nlohmann::ordered_json::array();
    // Pre-order without recursion; each frame pairs a node with its JSON's place.
    struct Frame {
        const TreeNode* node;
        nlohmann::ordered_json* into;
    };
    std::vector<Frame> stack;
    // Children are pushed last to first, so the first child pops first and the JSON order matches
    // the tree order.
    for (size_t i = tree.top().child_count(); i-- > 0;)
        stack.push_back({tree.top().child(i), &top});
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        f.into->push_back(node_json(*f.node));
        // This pointer into the new object stays usable while its subtree is walked. The array
        // holding the object only receives its next sibling after every descendant has been
        // popped.
        nlohmann::ordered_json* children = &f.into->back()["children"];
        for (size_t i = f.node->child_count(); i-- > 0;)
            stack.push_back({f.node->child(i), children});
    }
    return {{"tree", std::move(top)}};
}

}  // namespace zentrio::cli
