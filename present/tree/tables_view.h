#pragma once
// The left panel's tree without any UI: the three views (Tables, Services,
// PIDs) over one text tree, fed by the decoder's notification. The main
// window calls HandleTablePid from its tree-update callback (main thread,
// decoder waiting), SwitchView from its panel handlers and ResetTree at
// start-up, on Play and when lock is lost; a model adapts `tree()` for the
// tree control.
//
// Records are immutable and published whole, so "shown" is remembered here
// per record kind as the serial of the record last shown.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "analysis/tables/tables_context.h"
#include "present/dissect/dissect_context.h"
#include "present/epg/epg_store.h"
#include "present/tree/node_keys.h"
#include "present/tree/services_view.h"
#include "present/tree/tree_views.h"

namespace zentrio {

struct ShownSection;

// What a notification asks of the window beside the tree. Both optional.
struct TablesViewHooks {
    // Every five seconds of a running acquisition: the Report item, the
    // first PCR selection and the bitrate label.
    std::function<void()> periodic;
    // Once per acquisition, half a second after the last periodic step.
    std::function<void()> open_feed;
};

class TablesView {
  public:
    // `periodic_ms`: the interval of hooks.periodic (five seconds).
    TablesView(TablesContext& tables, EpgStore& epg, uint32_t periodic_ms = 5000);
    TablesView(const TablesView&) = delete;
    TablesView& operator=(const TablesView&) = delete;

    TextTree& tree() { return views_.tree(); }
    const TextTree& tree() const { return views_.tree(); }
    TreeViews& views() { return views_; }
    DissectContext& dissect() { return dissect_; }
    int mode() const { return views_.mode(); }
    TablesViewHooks hooks;

    // Play: every snapshot cleared, the periodic tick set to now, the feed
    // not yet opened, no grid row or fact left, then ResetTree(true,
    // reset_tables).
    void StartAcquisition(const std::function<void()>& reset_tables);
    // Lock lost: the snapshots cleared, the current view's tree emptied and
    // every grid row and fact forgotten, so that what the decoder finds
    // again is shown again.
    void LockLost();
    // Clears the tree to the current view's root (Tables when forced);
    // `reset_tables` re-creates the decoder's records first.
    void ResetTree(bool force_tables, const std::function<void()>& reset_tables = {});
    // A panel was opened: mode 0 Tables, 1 Services, 2 PIDs.
    RightPage SwitchView(int new_mode);

    // The decoder's notification for a packet of `pid`.
    void HandleTablePid(uint16_t pid);
    // The Tables view's part of it.
    void UpdateTablesView(uint16_t pid);
    // New services (grid rows to add) since the last build.
    std::vector<uint16_t> BuildServicesView();
    // New PIDs (grid rows to add) since the last build.
    std::vector<uint16_t> BuildPidsView();
    // The grid rows and bitrates the builds left for the window.
    ServicesViewState& services_state() { return services_state_; }
    PidsViewState& pids_state() { return pids_state_; }

  private:
    struct Shown {
        uint64_t pat = 0, cat = 0, nit = 0, bat = 0, sdt = 0, eit = 0, st = 0, mip = 0, tdt = 0;
        std::map<uint16_t, uint64_t> pmt;  // by program_number
        std::map<uint16_t, uint64_t> ait;  // by PID
    };
    // Final: the root is left as it is (PAT, CAT).
    enum class Step { Shown, Unchanged, Nothing, Final };
    struct PidViewRow {
        uint16_t pid;
        Step (TablesView::*show)(TreeNode* root);
    };
    static const PidViewRow* PidViewOf(uint16_t pid);

    void ForgetFacts();

    // The section node of `key` under `category`: found (emptied, expansion
    // kept in `expanded`) or added. nullptr when it already shows `version`.
    TreeNode* SectionNode(TreeNode* category, uint64_t key, const std::string& caption,
                          const uint8_t* version, bool& expanded);
    // The category of `role` under `parent`, counted from its children's
    // children or from its children; added when missing.
    TreeNode* Category(TreeNode* parent, TreeRole role, std::string_view prefix, bool grand_count,
                       bool count_new);
    // The root's child of `role`, emptied, or added with `caption`.
    TreeNode* OwnSingle(TreeNode* root, TreeRole role, std::string caption, bool& expanded);
    // Runs a dissection whose section nodes keep `record` alive; `node` is
    // marked cut short when the decoder found the record so.
    void Dissect(TreeNode* node, const std::shared_ptr<const SectionRecord>& record,
                 const std::function<void()>& dissect);
    // A categorised section; `shown` takes `serial` once it is shown.
    Step ShowSection(TreeNode* root, const ShownSection& section, uint64_t serial, uint64_t& shown);
    Step ShowPat(TreeNode* root);
    Step ShowCat(TreeNode* root);
    Step ShowNitOrSt(TreeNode* root);
    Step ShowSdtOrBat(TreeNode* root);
    Step ShowEit(TreeNode* root);
    Step ShowRst(TreeNode* root);
    Step ShowTime(TreeNode* root);
    Step ShowMip(TreeNode* root);
    Step ShowPmtOrAit(TreeNode* root, uint16_t pid);

    TablesContext& tables_;
    EpgStore& epg_;
    TreeViews views_;
    DissectContext dissect_;
    Shown shown_;
    ServicesViewState services_state_;
    PidsViewState pids_state_;
    uint32_t periodic_ms_;
    uint32_t periodic_tick_ = 0;
    uint32_t pids_tick_ = 0;
    bool pids_built_ = false;
    bool player_opened_ = false;
};

// The whole tree as text: one caption a line, two spaces per level.
std::string TreeText(const TextTree& tree);

}  // namespace zentrio
