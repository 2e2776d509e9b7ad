/*
 * Keeps one TextTree for three views by saving the view being left into its snapshot and loading
 * or starting the next one. Any mode outside 0..2 counts as Tables through Index and RootCaption's
 * default. ResetTree rebuilds only the shown tree and leaves the snapshots alone.
 */
#include "present/tree/tree_views.h"

#include "present/tree/node_keys.h"

namespace zentrio {

std::string_view TreeViews::RootCaption(int mode) {
    switch (mode) {
        case kServicesView:
            return "Services";
        case kPidsView:
            return "PID";
        default:
            return "Tables";
    }
}

TreeNode* TreeViews::AddRoot(int mode) {
    TreeNode* root = tree_.AddTreeNode(nullptr, std::string(RootCaption(mode)));
    static constexpr std::array<TreeRole, 3> kRoots{TreeRole::TablesRoot, TreeRole::ServicesRoot,
                                                    TreeRole::PidsRoot};
    root->facts().key = NodeKey(kRoots[Index(mode)]);
    return root;
}

RightPage TreeViews::PageOf(int mode) {
    static constexpr std::array<RightPage, 3> kPages{RightPage::Rf, RightPage::Service,
                                                     RightPage::Bitrate};
    return kPages[Index(mode)];
}

void TreeViews::ClearSnapshots() {
    for (auto& s : snapshots_) s.Clear();
}

RightPage TreeViews::SwitchView(int new_mode, bool acquisition_running,
                                const std::function<void(int)>& build_view) {
    // Normalising first makes an out-of-range mode equal to Tables, so 5 with a current mode of 0
    // returns at once.
    new_mode = static_cast<int>(Index(new_mode));
    const int old_mode = mode();
    if (new_mode == old_mode) return PageOf(new_mode);
    tree_view_mode.store(new_mode, std::memory_order_relaxed);

    UpdateBracket bracket(tree_);
    // Save must come before Clear, since it writes the tree as it stands.
    snapshot(old_mode).Save(tree_);
    tree_.Clear();
    TreeSnapshot& next = snapshot(new_mode);
    if (next.holds_tree()) {
        // Save and Load leave the position at the end, so it must be rewound before reading.
        next.set_position(0);
        // A damaged snapshot leaves what could be read.
        next.Load(tree_);
    } else {
        TreeNode* root = AddRoot(new_mode);
        // Tables is never built here; the other views are built only while acquisition runs and a
        // callback is given.
        if (new_mode != kTablesView && acquisition_running && build_view) build_view(new_mode);
        tree_.Select(root);
    }
    return PageOf(new_mode);
}

void TreeViews::ResetTree(bool force_tables, const std::function<void()>& reset_tables) {
    // Runs before the mode change and the clear, so the records exist before the new root appears.
    if (reset_tables) reset_tables();
    if (force_tables) tree_view_mode.store(kTablesView, std::memory_order_relaxed);
    UpdateBracket bracket(tree_);
    tree_.Clear();
    tree_.Select(AddRoot(mode()));
}

}  // namespace zentrio
