/*
 * Keeps the Tables view of the text tree in step with the decoder's latest published records, and
 * routes each decoder notification to whichever view is shown. HandleTablePid first runs the
 * periodic and one-time feed hooks by tick. Then, in the Tables view, UpdateTablesView picks a
 * Show step by PID: a fixed-role table, or else a PMT or AIT. The Services and PIDs views are
 * rebuilt through the services_view builders instead. Each Show step loads a record, skips it
 * unless its serial differs from the one remembered in shown_, and rebuilds its node under an
 * UpdateBracket while keeping the node's expansion. Categorised sections (NIT, SDT, BAT, EIT)
 * share one path through kSectionPlaces, and ResetTree sets shown_ back to zeros.
 */
#include "present/tree/tables_view.h"

#include <cstdio>

#include <iterator>

#include "core/ts_ids.h"
#include "present/dissect/dissect.h"

namespace zentrio {

namespace {

// True when a record is published and its serial is not the one last shown; a null record is never
// fresh, so each Show step treats a missing table and an already-shown one alike.
template <class T>
bool Fresh(const std::shared_ptr<const T>& record, uint64_t shown) {
    return record && record->serial != shown;
}

std::string Caption(const char* format, unsigned a, unsigned b) {
    // snprintf cuts a caption longer than 95 characters and always terminates it; a format with
    // one conversion simply ignores `b`.
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Sums the children's child counts: a NIT category whose Actual node holds 3 sections and Other
// node holds 2 gives 5, where child_count would give 2.
size_t GrandChildCount(const TreeNode* node) {
    size_t n = 0;
    for (size_t i = 0; i < node->child_count(); ++i) n += node->child(i)->child_count();
    return n;
}

// A node found by `found` (emptied, expansion remembered) or added.
TreeNode* OwnNode(TextTree& t, TreeNode* parent, TreeNode* found, std::string caption,
                  bool& expanded) {
    // Cleared first so that a newly added node reports itself collapsed.
    expanded = false;
    if (!found) return t.AddTreeNode(parent, std::move(caption));
    // Expansion is read before DeleteChildren empties the node, and the caller restores it after
    // dissection refills it; a found node keeps its old caption, since `caption` is used only when
    // adding.
    expanded = found->expanded();
    t.DeleteChildren(found);
    return found;
}

}  // namespace

// Depth-first walk over the top's children, each child listed after its parent in child order; the
// top node itself is not printed.
std::string TreeText(const TextTree& tree) {
    std::string out;
    std::function<void(const TreeNode*, size_t)> walk = [&](const TreeNode* n, size_t depth) {
        out.append(depth * 2, ' ');
        out += n->caption();
        out += '\n';
        for (size_t i = 0; i < n->child_count(); ++i) walk(n->child(i), depth + 1);
    };
    for (size_t i = 0; i < tree.top().child_count(); ++i) walk(tree.top().child(i), 0);
    return out;
}

// views_ is declared before dissect_, so the tree that dissect_ binds to already exists when
// dissect_ is constructed.
TablesView::TablesView(TablesContext& tables, EpgStore& epg, uint32_t periodic_ms)
    : tables_(tables), epg_(epg), dissect_(views_.tree()), periodic_ms_(periodic_ms) {
    // dissect_ holds pointers into tables_, which must therefore outlive this view.
    dissect_.etr = &tables_.state.etr_counters;
    // The decoder routes by the same lists the PMT dissection fills.
    dissect_.pcr_pid_list = &tables_.pcr_pid_list;
    dissect_.private_pid_list = &tables_.private_pid_list;
    ResetTree(true);
}

// Drops what was learned from the stream: the PIDs flag, so the next PIDs notification builds at
// once; both grid states, so every service and PID is reported as new again; the network name and
// the MIP history.
void TablesView::ForgetFacts() {
    pids_built_ = false;
    pids_state_ = {};
    services_state_ = {};
    dissect_.network_name.clear();
    dissect_.mip_history.Clear();
}

void TablesView::StartAcquisition(const std::function<void()>& reset_tables) {
    views_.ClearSnapshots();
    // Set before the reset so that the first periodic hook comes periodic_ms_ after Play, and
    // open_feed comes 500 ms after it.
    periodic_tick_ = tables_.state.clock->tick_ms();
    player_opened_ = false;
    ForgetFacts();
    ResetTree(true, reset_tables);
}

// Unlike StartAcquisition, keeps the periodic tick and the opened feed, and resets to the current
// view instead of forcing Tables.
void TablesView::LockLost() {
    views_.ClearSnapshots();
    ForgetFacts();
    ResetTree(false);
}

void TablesView::ResetTree(bool force_tables, const std::function<void()>& reset_tables) {
    views_.ResetTree(force_tables, reset_tables);
    // Re-created records start unshown.
    shown_ = {};
    // tree_view_mode mirrors views_.mode() after every reset and switch; only the value itself is
    // published, with relaxed order.
    tables_.tree_view_mode.store(views_.mode(), std::memory_order_relaxed);
}

RightPage TablesView::SwitchView(int new_mode) {
    const bool running = tables_.state.values.acquisition_running.load(std::memory_order_relaxed);
    // The callback builds the Services or PIDs view for the mode it is given; for Tables it does
    // nothing, as that view is filled by notifications.
    const RightPage page = views_.SwitchView(new_mode, running, [this](int mode) {
        if (mode == kServicesView) {
            BuildServicesView();
        } else if (mode == kPidsView) {
            BuildPidsView();
        }
    });
    tables_.tree_view_mode.store(views_.mode(), std::memory_order_relaxed);
    return page;
}

void TablesView::HandleTablePid(uint16_t pid) {
    const uint32_t now = tables_.state.clock->tick_ms();
    // Unsigned subtraction keeps the interval right across tick wrap-around; with the default 5000
    // ms, a tick of 5000 after a tick of 0 fires the hook and moves periodic_tick_ to 5000.
    if (now - periodic_tick_ >= periodic_ms_) {
        if (hooks.periodic) hooks.periodic();
        periodic_tick_ = now;
    }
    // Measured from periodic_tick_, so with the default interval it cannot fire on the call that
    // ran the periodic hook; Play at tick 1000 and a notification at 1600 open the feed (600 >=
    // 500).
    if (!player_opened_ && now - periodic_tick_ >= 500) {
        player_opened_ = true;
        if (hooks.open_feed) hooks.open_feed();
    }
    switch (views_.mode()) {
        case kTablesView: {
            // One bracket around the whole update: a model over the tree resets once.
            UpdateBracket bracket(tree());
            UpdateTablesView(pid);
            break;
        }
        // These bracket what they build, and most calls build nothing: no
        // bracket then, so a model over the tree is not walked for nothing.
        case kServicesView:
            BuildServicesView();
            break;
        case kPidsView:
            // The first notification after ForgetFacts builds at once; later ones build at most
            // once per 1000 ms.
            if (!pids_built_ || now - pids_tick_ >= 1000) {
                pids_built_ = true;
                pids_tick_ = now;
                BuildPidsView();
            }
            break;
        default:
            break;
    }
}

// Passes this view's tree and its own state, so the grid rows already reported persist between
// builds.
std::vector<uint16_t> TablesView::BuildServicesView() {
    return zentrio::BuildServicesView(tree(), tables_, services_state_);
}

std::vector<uint16_t> TablesView::BuildPidsView() {
    return zentrio::BuildPidsView(tree(), tables_, pids_state_);
}

// The facts of a categorised section (NIT, SDT, BAT, EIT), whatever its table.
struct ShownSection {
    uint8_t table_id = 0;
    uint32_t id = 0;  // network_id, transport_stream_id, bouquet_id or service_id
    uint8_t section_number = 0;
    uint8_t last_section_number = 0;
    uint8_t version = 0;
    // Points into the record's section; `owner` keeps that record alive as long as this struct
    // lives.
    std::span<const uint8_t> bytes;
    std::shared_ptr<const SectionRecord> owner;
};

template <class T>
ShownSection ShownOf(const std::shared_ptr<const T>& r, uint32_t id) {
    // The id is passed in because each table keeps it in a differently named field.
    return {r->table_id, id, r->section_number, r->last_section_number, r->version, r->section, r};
}

namespace {

using SectionDissector = void (*)(DissectContext&, EpgStore&, TreeNode*, const ShownSection&);

// Adapters to a single signature, so each kSectionPlaces row can hold a plain function pointer;
// the bool passed to DissectNitBat is true only for the BAT.
void NitDissector(DissectContext& ctx, EpgStore&, TreeNode* node, const ShownSection& s) {
    DissectNitBat(ctx, node, s.bytes, false);
}
void BatDissector(DissectContext& ctx, EpgStore&, TreeNode* node, const ShownSection& s) {
    DissectNitBat(ctx, node, s.bytes, true);
}
void SdtDissector(DissectContext& ctx, EpgStore&, TreeNode* node, const ShownSection& s) {
    DissectSdt(ctx, node, s.bytes);
}
void EitDissector(DissectContext& ctx, EpgStore& epg, TreeNode* node, const ShownSection& s) {
    std::vector<std::string> lines;
    DissectEit(ctx, node, s.bytes, lines);
    // The EIT dissection also yields text lines, which are handed to the EPG store keyed by table
    // id, service id and section numbers.
    epg.add_eit_lines(s.table_id, uint16_t(s.id), s.section_number, s.last_section_number, lines);
}

// Where a categorised section goes: its category (and sub-category), its
// caption, how the categories count, and its dissection.
struct SectionPlace {
    // Inclusive table_id range; only the two schedule rows span more than one id.
    uint8_t first_table_id;
    uint8_t last_table_id;
    TreeRole category;
    const char* category_prefix;  // "NIT (": the caption up to its count
    bool grand_count;             // the category counts its grandchildren
    bool count_new;               // a new category shows "(1)"
    TreeRole sub;                 // TablesRoot: none
    const char* sub_prefix;
    TreeRole role;
    const char* caption;  // of id and section_number
    bool ordered;         // orders by id and section number, not caption
    bool sort_after;      // the category is sorted again once the section is in
    SectionDissector dissect;
};

// TablesRoot is never a sub-category, so it marks the rows without one, here only the BAT.
constexpr TreeRole kNoSub = TreeRole::TablesRoot;

// Searched in order by PlaceOf, and the schedule-other row must stay last because it is the
// fallback. The EIT rows have count_new false, so a new EIT category starts without a count and
// gains one on the next section.
constexpr SectionPlace kSectionPlaces[] = {
    {kNitActualTableId, kNitActualTableId, TreeRole::Nit, "NIT (", true, true, TreeRole::NitActual,
     "Actual (", TreeRole::NitSection, "NIT_actual (Network ID %u, s%u)", false, true,
     NitDissector},
    {kNitOtherTableId, kNitOtherTableId, TreeRole::Nit, "NIT (", true, true, TreeRole::NitOther,
     "Other (", TreeRole::NitSection, "NIT_other (Network ID %u, s%u)", false, true, NitDissector},
    {kSdtActualTableId, kSdtActualTableId, TreeRole::Sdt, "SDT (", true, true, TreeRole::SdtActual,
     "Actual (", TreeRole::SdtSection, "SDT_actual (TS ID %u, s%u)", false, true, SdtDissector},
    {kSdtOtherTableId, kSdtOtherTableId, TreeRole::Sdt, "SDT (", true, true, TreeRole::SdtOther,
     "Other (", TreeRole::SdtSection, "SDT_other (TS ID %u, s%u)", false, true, SdtDissector},
    {kBatTableId, kBatTableId, TreeRole::Bat, "BAT (", false, true, kNoSub, nullptr,
     TreeRole::BatSection, "BAT (Bouquet ID %u, s%u)", false, true, BatDissector},
    {kEitActualTableId, kEitActualTableId, TreeRole::Eit, "Event Information Tables (", true, false,
     TreeRole::EitActual, "Actual present/following (", TreeRole::EitSection,
     "EIT_actual (Service ID %u, s%u)", false, false, EitDissector},
    {kEitOtherTableId, kEitOtherTableId, TreeRole::Eit, "Event Information Tables (", true, false,
     TreeRole::EitOther, "Other present/following (", TreeRole::EitSection,
     "EIT_other (Service ID %u, s%u)", false, false, EitDissector},
    {kEitScheduleActualFirst, kEitScheduleActualLast, TreeRole::Eit, "Event Information Tables (",
     true, false, TreeRole::EitActualSchedule, "Actual schedules (", TreeRole::EitSection,
     "EIT_schedule_actual (Service ID %u, s%u)", true, false, EitDissector},
    {kEitScheduleOtherFirst, kEitScheduleOtherLast, TreeRole::Eit, "Event Information Tables (",
     true, false, TreeRole::EitOtherSchedule, "Other schedules (", TreeRole::EitSection,
     "EIT_schedule_other (Service ID %u, s%u)", true, false, EitDissector},
};

// The place of a table id; an EIT id outside every row counts as another
// stream's schedule.
const SectionPlace& PlaceOf(uint8_t table_id) {
    for (const SectionPlace& p : kSectionPlaces)
        if (table_id >= p.first_table_id && table_id <= p.last_table_id) return p;
    // Any id matching no row, EIT or not, falls to this last row.
    return kSectionPlaces[std::size(kSectionPlaces) - 1];
}

}  // namespace

// A null `version` always rebuilds the node. A matching version leaves the node and its children
// untouched and returns nullptr, which callers turn into Step::Unchanged.
TreeNode* TablesView::SectionNode(TreeNode* category, uint64_t key, const std::string& caption,
                                  const uint8_t* version, bool& expanded) {
    TextTree& t = tree();
    TreeNode* node = t.FindKeyed(category, key);
    expanded = false;
    if (node) {
        if (version && node->facts().version.value_or(0) == *version) return nullptr;
        expanded = node->expanded();
        t.DeleteChildren(node);
        return node;
    }
    node = t.AddTreeNode(category, caption);
    // The key is set only on an added node, so FindKeyed can find it on the next call; a found
    // node already carries it.
    node->facts().key = key;
    return node;
}

TreeNode* TablesView::Category(TreeNode* parent, TreeRole role, std::string_view prefix,
                               bool grand_count, bool count_new) {
    // The count is taken before the caller adds the current section: with 2 NIT Actual sections, a
    // third one is counted only when the next NIT section passes here.
    if (TreeNode* found = tree().FindKeyed(parent, NodeKey(role))) {
        found->set_caption(
            CountedCaption(prefix, grand_count ? GrandChildCount(found) : found->child_count()));
        return found;
    }
    // Every prefix passed here ends in " (", which is the two characters cut off.
    const std::string name(prefix.substr(0, prefix.size() - 2));  // "NIT (" -> "NIT"
    TreeNode* node = tree().AddTreeNode(parent, count_new ? CountedCaption(prefix, 1) : name);
    node->facts().key = NodeKey(role);
    node->facts().kind = NodeKind::Table;
    return node;
}

TreeNode* TablesView::OwnSingle(TreeNode* root, TreeRole role, std::string caption,
                                bool& expanded) {
    TextTree& t = tree();
    TreeNode* node =
        OwnNode(t, root, t.FindKeyed(root, NodeKey(role)), std::move(caption), expanded);
    // Setting it again on a found node changes nothing; an added node needs it to be found next
    // time.
    node->facts().key = NodeKey(role);
    return node;
}

void TablesView::Dissect(TreeNode* node, const std::shared_ptr<const SectionRecord>& record,
                         const std::function<void()>& dissect) {
    // section_owner lets the section nodes made during the dissection keep the record alive; -1
    // marks a missing position.
    dissect_.section_owner = record;
    dissect_.section_packet = record ? record->position.packet : -1;
    dissect_.section_file_offset = record ? record->position.file_offset : -1;
    dissect();
    // Cleared afterwards so that a later dissection without a record does not point at this
    // section.
    dissect_.section_owner.reset();
    dissect_.section_packet = dissect_.section_file_offset = -1;
    dissect_.section = {};
    // What the decoder found missing marks the section, whatever the lines show.
    if (node && record && record->truncated) node->facts().truncated = true;
}

TablesView::Step TablesView::ShowPat(TreeNode* root) {
    const auto pat = tables_.pat.load();
    // Returns Final on every path, so UpdateTablesView leaves the root's expansion as it is.
    if (!Fresh(pat, shown_.pat)) return Step::Final;
    TextTree& t = tree();
    {
        UpdateBracket bracket(t);
        bool expanded = false;
        TreeNode* node = OwnSingle(
            root, TreeRole::Pat, Caption("PAT (TS ID %u)", pat->transport_stream_id, 0), expanded);
        Dissect(node, pat, [&] { DissectPat(dissect_, node, pat->section); });
        shown_.pat = pat->serial;
        node->set_expanded(expanded);
    }
    // Without programmes the PMT category is neither made nor emptied.
    if (pat->programs.empty()) return Step::Final;
    UpdateBracket bracket(t);
    bool expanded = false;
    // A new PAT empties the PMTs; each comes back when it is delivered again.
    TreeNode* pmts =
        OwnSingle(root, TreeRole::ProgramMaps, CountedCaption("Program Map Tables (", 1), expanded);
    pmts->facts().kind = NodeKind::Table;
    pmts->set_expanded(expanded);
    return Step::Final;
}

// Same pattern as the PAT: one node owned by the root, and Final in every case.
TablesView::Step TablesView::ShowCat(TreeNode* root) {
    const auto cat = tables_.cat.load();
    if (!Fresh(cat, shown_.cat)) return Step::Final;
    UpdateBracket bracket(tree());
    bool expanded = false;
    TreeNode* node = OwnSingle(root, TreeRole::Cat, "CAT", expanded);
    Dissect(node, cat, [&] { DissectCat(dissect_, node, cat->section); });
    shown_.cat = cat->serial;
    node->set_expanded(expanded);
    return Step::Final;
}

TablesView::Step TablesView::ShowSection(TreeNode* root, const ShownSection& s, uint64_t serial,
                                         uint64_t& shown) {
    TextTree& t = tree();
    const SectionPlace& place = PlaceOf(s.table_id);
    UpdateBracket bracket(t);
    // The categories are found, recounted and sorted inside the bracket before the section node is
    // looked up, so even an unchanged section refreshes these captions.
    TreeNode* category =
        Category(root, place.category, place.category_prefix, place.grand_count, place.count_new);
    t.Sort(category, true);
    TreeNode* parent = category;
    if (place.sub != kNoSub) {
        parent = Category(category, place.sub, place.sub_prefix, false, place.count_new);
        t.Sort(parent, true);
    }
    bool expanded = false;
    TreeNode* node =
        SectionNode(parent, NodeKey(place.role, s.id, s.section_number),
                    Caption(place.caption, s.id, s.section_number), &s.version, expanded);
    // `shown` is left as it was, so the same record is tested again on the next notification and
    // rejected cheaply by its version.
    if (!node) return Step::Unchanged;
    // Service 0x0102 with section 3 gives 0x010203, so schedule sections sort by service first and
    // then by section.
    if (place.ordered) node->facts().order = s.id << 8 | s.section_number;
    // Re-sorts the top category, not the sub-category the node sits in.
    if (place.sort_after) t.Sort(category, true);
    Dissect(node, s.owner, [&] { place.dissect(dissect_, epg_, node, s); });
    node->set_expanded(expanded);
    shown = serial;
    return Step::Shown;
}

// A fresh NIT takes the notification; an ST on the same PID waits for a later one.
TablesView::Step TablesView::ShowNitOrSt(TreeNode* root) {
    const auto nit = tables_.nit.load();
    if (Fresh(nit, shown_.nit))
        return ShowSection(root, ShownOf(nit, nit->network_id), nit->serial, shown_.nit);
    const auto st = tables_.st.load();
    if (!Fresh(st, shown_.st)) return Step::Nothing;
    UpdateBracket bracket(tree());
    bool expanded = false;
    TreeNode* node = OwnSingle(root, TreeRole::St, "ST", expanded);
    Dissect(node, st, [&] { DissectSt(dissect_, node, st->section); });
    node->set_expanded(expanded);
    shown_.st = st->serial;
    return Step::Shown;
}

// Same priority as NIT and ST: a fresh SDT is shown first, and the BAT waits for a later
// notification.
TablesView::Step TablesView::ShowSdtOrBat(TreeNode* root) {
    const auto sdt = tables_.sdt.load();
    if (Fresh(sdt, shown_.sdt))
        return ShowSection(root, ShownOf(sdt, sdt->transport_stream_id), sdt->serial, shown_.sdt);
    const auto bat = tables_.bat.load();
    if (!Fresh(bat, shown_.bat)) return Step::Nothing;
    return ShowSection(root, ShownOf(bat, bat->network_id), bat->serial, shown_.bat);
}

TablesView::Step TablesView::ShowEit(TreeNode* root) {
    const auto eit = tables_.eit.load();
    if (!Fresh(eit, shown_.eit)) return Step::Nothing;
    return ShowSection(root, ShownOf(eit, eit->service_id), eit->serial, shown_.eit);
}

TablesView::Step TablesView::ShowRst(TreeNode*) {
    // Shown again on every notification while a section is held.
    const auto rst = tables_.rst.load();
    if (!rst) return Step::Nothing;
    // With a null node, nothing is added to the tree; only the dissection's own output shows the
    // RST.
    Dissect(nullptr, rst, [&] { zentrio::ShowRst(dissect_, rst->section); });
    return Step::Shown;
}

TablesView::Step TablesView::ShowTime(TreeNode*) {
    const auto tdt = tables_.tdt.load();
    // A presence of 0 means neither part is present; the record is then not marked shown, so it is
    // tested again on the next notification.
    if (!Fresh(tdt, shown_.tdt) || tdt->presence == 0) return Step::Nothing;
    uint8_t flags = tdt->presence;
    Dissect(nullptr, tdt, [&] { ShowTdtTot(dissect_, tdt->payload, flags); });
    shown_.tdt = tdt->serial;
    return Step::Shown;
}

TablesView::Step TablesView::ShowMip(TreeNode* root) {
    const auto mip = tables_.mip.load();
    if (!Fresh(mip, shown_.mip)) return Step::Nothing;
    UpdateBracket bracket(tree());
    bool expanded = false;
    TreeNode* node = OwnSingle(root, TreeRole::Mip, "MIP", expanded);
    Dissect(node, mip, [&] { DissectMip(dissect_, node, mip->bytes); });
    node->set_expanded(expanded);
    shown_.mip = mip->serial;
    return Step::Shown;
}

TablesView::Step TablesView::ShowPmtOrAit(TreeNode* root, uint16_t pid) {
    TextTree& t = tree();
    const auto pat = tables_.pat.load();
    // PMTs wait until the current PAT has been shown, so the ProgramMaps category reflects that
    // PAT.
    const bool pat_shown = pat && pat->serial == shown_.pat;
    const auto programs = tables_.programs.load();
    if (!pat_shown || !programs) return Step::Nothing;

    // The programme list names the PMT PIDs: no lock on the store is needed.
    {
        for (const ProgramTables& p : programs->programs) {
            if (p.entry.pid != pid) continue;
            const auto& pmt = p.pmt;
            // Indexed by program_number, so a PID shared by several programmes is tracked per
            // programme; operator[] adds a zero entry the first time, which makes a first PMT
            // fresh.
            uint64_t& shown = shown_.pmt[p.entry.program_number];
            // A PMT already shown ends the PMT search, and the PID is then tried as an AIT PID.
            if (!Fresh(pmt, shown)) break;
            note_pmt_pids(tables_, *pmt);
            UpdateBracket bracket(t);
            // When the PAT listed no programmes there is no category; the PMT is still marked
            // shown.
            if (TreeNode* category = t.FindKeyed(root, NodeKey(TreeRole::ProgramMaps))) {
                bool expanded = false;
                TreeNode* node = SectionNode(category, NodeKey(TreeRole::Pmt, pmt->program_number),
                                             Caption("PMT (prgID %u)", pmt->program_number, 0),
                                             &pmt->version, expanded);
                if (!node) return Step::Unchanged;
                Dissect(node, pmt, [&] { DissectPmt(dissect_, node, pmt->section); });
                node->set_expanded(expanded);
                category->set_caption(
                    CountedCaption("Program Map Tables (", category->child_count()));
                t.Sort(category, true);
            }
            shown = pmt->serial;
            return Step::Shown;
        }
    }

    // The size check skips the lookup while no private PID has been noted.
    if (tables_.private_pid_list.size() == 0 || !tables_.private_pid_list.contains(pid))
        return Step::Nothing;
    const auto privates = tables_.privates.load();
    for (const ProgramTables& p : programs->programs) {
        // Entries with program_number 0 have no PMT to search.
        if (p.entry.program_number == 0 || !p.pmt) continue;
        for (const es_entry& e : p.pmt->streams) {
            if (e.elementary_pid != pid) continue;
            std::shared_ptr<const private_table> ait;
            // When several private tables carry this PID, the last one wins.
            if (privates)
                for (const auto& r : privates->tables)
                    if (r->pid == pid) ait = r;
            uint64_t& shown = shown_.ait[pid];
            // A missing AIT is not fresh either, so the step returns Nothing.
            if (!Fresh(ait, shown)) return Step::Nothing;
            UpdateBracket bracket(t);
            TreeNode* category = t.FindKeyed(root, NodeKey(TreeRole::Applications));
            if (!category) {
                category =
                    t.AddTreeNode(root, CountedCaption("Application Information Tables (", 1));
                category->facts().key = NodeKey(TreeRole::Applications);
                category->facts().kind = NodeKind::Table;
            }
            bool expanded = false;
            TreeNode* node = SectionNode(category, NodeKey(TreeRole::Ait, pid),
                                         Caption("AIT (PID %u)", pid, 0), &ait->version, expanded);
            if (!node) return Step::Unchanged;
            Dissect(node, ait, [&] { DissectAit(dissect_, node, ait->section); });
            node->set_expanded(expanded);
            category->set_caption(
                CountedCaption("Application Information Tables (", category->child_count()));
            t.Sort(category, true);
            shown = ait->serial;
            return Step::Shown;
        }
    }
    return Step::Nothing;
}

// What a notification for each PID with a fixed role shows; every other PID
// is a PMT's or an AIT's.
const TablesView::PidViewRow* TablesView::PidViewOf(uint16_t pid) {
    // Eight fixed PIDs, searched linearly; every other PID gets nullptr.
    static constexpr PidViewRow kPidViews[] = {
        {kPatPid, &TablesView::ShowPat},     {kCatPid, &TablesView::ShowCat},
        {kNitPid, &TablesView::ShowNitOrSt}, {kSdtPid, &TablesView::ShowSdtOrBat},
        {kEitPid, &TablesView::ShowEit},     {kRstPid, &TablesView::ShowRst},
        {kTimePid, &TablesView::ShowTime},   {kMipPid, &TablesView::ShowMip},
    };
    for (const PidViewRow& row : kPidViews)
        if (row.pid == pid) return &row;
    return nullptr;
}

void TablesView::UpdateTablesView(uint16_t pid) {
    TextTree& t = tree();
    // After a view switch the tree may hold another view's root, or nothing at all after a clear;
    // the Tables root is rebuilt under its own bracket before any Show step runs.
    if (!t.first() || t.first()->facts().key != NodeKey(TreeRole::TablesRoot)) {
        UpdateBracket bracket(t);
        t.Clear();
        views_.AddRoot(kTablesView);
    }
    TreeNode* root = t.first();
    const PidViewRow* row = PidViewOf(pid);
    // Calls the row's Show step as a member function pointer on this view.
    const Step step = row ? (this->*row->show)(root) : ShowPmtOrAit(root, pid);
    // The PAT and CAT leave the root as it is; an unchanged section ends the
    // update where it stands.
    if (step == Step::Final || step == Step::Unchanged) return;
    // Both Shown and Nothing open the root, so it expands on the first such notification.
    if (!root->expanded()) root->set_expanded(true);
}

}  // namespace zentrio
