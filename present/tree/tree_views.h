#pragma once
// One tree shared by three views (Tables, Services, PIDs); the view not shown
// is kept in its snapshot until the acquisition reset clears it.
#include <array>
#include <atomic>
#include <functional>
#include <string_view>

#include "present/tree/text_tree.h"
#include "present/tree/tree_snapshot.h"

namespace zentrio {

// The values of TablesContext::tree_view_mode.
enum : int { kTablesView = 0, kServicesView = 1, kPidsView = 2 };

// The right-hand page that goes with each view.
enum class RightPage { Rf, Service, Bitrate };

class TreeViews {
  public:
    TextTree& tree() { return tree_; }
    const TextTree& tree() const { return tree_; }

    // Read by the decoding thread to choose which PIDs to report.
    int mode() const { return tree_view_mode.load(std::memory_order_relaxed); }
    std::atomic<int> tree_view_mode{kTablesView};

    TreeSnapshot& snapshot(int mode) { return snapshots_[Index(mode)]; }
    void ClearSnapshots();

    static std::string_view RootCaption(int mode);
    // Adds the root node of a view (with its key) to the emptied tree.
    TreeNode* AddRoot(int mode);
    static RightPage PageOf(int mode);

    // A panel was expanded: save the view being left, restore or start the
    // new one. `build_view` builds the Services or PIDs view at once when the
    // acquisition runs and no snapshot exists. Returns the page to show.
    RightPage SwitchView(int new_mode, bool acquisition_running,
                         const std::function<void(int mode)>& build_view);

    // Clears the tree to the current view's root (the Tables view when
    // `force_tables`); `reset_tables` re-creates the decoder's records first.
    void ResetTree(bool force_tables, const std::function<void()>& reset_tables);

  private:
    static size_t Index(int mode) { return mode >= 0 && mode <= 2 ? size_t(mode) : 0; }

    TextTree tree_;
    std::array<TreeSnapshot, 3> snapshots_;
};

}  // namespace zentrio
