#include "present/tree/tables_view.h"

#include <cstdio>

#include "present/dissect/dissect.h"

namespace zentrio {

namespace {

template <class T>
bool Fresh(const std::shared_ptr<const T>& record, uint64_t shown) {
    return record && record->serial != shown;
}

std::string Caption(const char* format, unsigned a, unsigned b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

size_t GrandChildCount(const TreeNode* node) {
    size_t n = 0;
    for (size_t i = 0; i < node->child_count(); ++i) n += node->child(i)->child_count();
    return n;
}

TreeNode* ExactChild(const TreeNode* parent, std::string_view caption) {
    for (size_t i = 0; i < parent->child_count(); ++i)
        if (parent->child(i)->caption() == caption) return parent->child(i);
    return nullptr;
}

// A node found by `found` (emptied, expansion remembered) or added.
TreeNode* OwnNode(TextTree& t, TreeNode* parent, TreeNode* found, std::string caption,
                  bool& expanded) {
    expanded = false;
    if (!found) return t.AddTreeNode(parent, std::move(caption));
    expanded = found->expanded();
    t.DeleteChildren(found);
    return found;
}

}  // namespace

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

TablesView::TablesView(TablesContext& tables, EpgStore& epg, uint32_t periodic_ms)
    : tables_(tables), epg_(epg), dissect_(views_.tree()), periodic_ms_(periodic_ms) {
    dissect_.etr = &tables_.state.etr_counters;
    // The decoder routes by the same lists the PMT dissection fills.
    dissect_.pcr_pid_list = &tables_.pcr_pid_list;
    dissect_.private_pid_list = &tables_.private_pid_list;
    ResetTree(true);
}

void TablesView::ForgetFacts() {
    pids_built_ = false;
    pids_state_ = {};
    services_state_ = {};
    dissect_.network_name.clear();
    dissect_.mip_history.Clear();
}

void TablesView::StartAcquisition(const std::function<void()>& reset_tables) {
    views_.ClearSnapshots();
    periodic_tick_ = tables_.state.clock->tick_ms();
    player_opened_ = false;
    ForgetFacts();
    ResetTree(true, reset_tables);
}

void TablesView::LockLost() {
    views_.ClearSnapshots();
    ForgetFacts();
    ResetTree(false);
}

void TablesView::ResetTree(bool force_tables, const std::function<void()>& reset_tables) {
    views_.ResetTree(force_tables, reset_tables);
    // Re-created records start unshown.
    shown_ = {};
    tables_.tree_view_mode.store(views_.mode(), std::memory_order_relaxed);
}

RightPage TablesView::SwitchView(int new_mode) {
    const bool running = tables_.state.values.acquisition_running.load(std::memory_order_relaxed);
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
    if (now - periodic_tick_ >= periodic_ms_) {
        if (hooks.periodic) hooks.periodic();
        periodic_tick_ = now;
    }
    if (!player_opened_ && now - periodic_tick_ >= 500) {
        player_opened_ = true;
        if (hooks.open_feed) hooks.open_feed();
    }
    // One bracket around the whole update: a model over the tree resets once.
    UpdateBracket bracket(tree());
    switch (views_.mode()) {
        case kTablesView:
            UpdateTablesView(pid);
            break;
        case kServicesView:
            BuildServicesView();
            break;
        case kPidsView:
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

std::vector<uint16_t> TablesView::BuildServicesView() {
    return zentrio::BuildServicesView(tree(), tables_, services_state_);
}

std::vector<uint16_t> TablesView::BuildPidsView() {
    return zentrio::BuildPidsView(tree(), tables_, pids_state_);
}

TreeNode* TablesView::SectionNode(TreeNode* category, const std::string& caption, int level,
                                  const uint8_t* version, bool& expanded) {
    TextTree& t = tree();
    TreeNode* node =
        level >= 0 ? t.FindNodeAtLevel(caption, level) : TextTree::FindChildNode(category, caption);
    expanded = false;
    if (node) {
        if (version && ReadShownVersion(node).value_or(0) == *version) return nullptr;
        expanded = node->expanded();
        t.DeleteChildren(node);
        return node;
    }
    return t.AddTreeNode(category, caption);
}

TreeNode* TablesView::Category(TreeNode* parent, std::string_view prefix, TreeNode* found,
                               bool grand_count, bool count_new) {
    const std::string name(prefix.substr(0, prefix.size() - 2));  // "NIT (" -> "NIT"
    if (found) {
        found->set_caption(
            CountedCaption(prefix, grand_count ? GrandChildCount(found) : found->child_count()));
        return found;
    }
    return tree().AddTreeNode(parent, count_new ? CountedCaption(prefix, 1) : name);
}

void TablesView::ShowPat(TreeNode* root) {
    const auto pat = tables_.pat.load();
    if (!Fresh(pat, shown_.pat)) return;
    TextTree& t = tree();
    {
        UpdateBracket bracket(t);
        bool expanded = false;
        TreeNode* node = OwnNode(t, root, t.FindNodeAtLevel("PAT", 1),
                                 Caption("PAT (TS ID %u)", pat->transport_stream_id, 0), expanded);
        DissectPat(dissect_, node, pat->section);
        shown_.pat = pat->serial;
        node->set_expanded(expanded);
    }
    if (pat->programs.empty()) return;
    UpdateBracket bracket(t);
    bool expanded = false;
    // A new PAT empties the PMTs; each comes back when it is delivered again.
    TreeNode* pmts = OwnNode(t, root, t.FindNodeAtLevel("Program Map Tables", 1),
                             CountedCaption("Program Map Tables (", 1), expanded);
    pmts->set_expanded(expanded);
}

void TablesView::ShowCat(TreeNode* root) {
    const auto cat = tables_.cat.load();
    if (!Fresh(cat, shown_.cat)) return;
    TextTree& t = tree();
    UpdateBracket bracket(t);
    bool expanded = false;
    TreeNode* node = OwnNode(t, root, t.FindNodeAtLevel("CAT", 1), "CAT", expanded);
    DissectCat(dissect_, node, cat->section);
    shown_.cat = cat->serial;
    node->set_expanded(expanded);
}

TablesView::Step TablesView::ShowNitOrSt(TreeNode* root) {
    TextTree& t = tree();
    const auto nit = tables_.nit.load();
    if (Fresh(nit, shown_.nit)) {
        UpdateBracket bracket(t);
        TreeNode* category = Category(root, "NIT (", t.FindNodeAtLevel("NIT", 1), true, true);
        t.Sort(category, true);
        const bool actual = nit->table_id == 0x40;
        TreeNode* sub =
            Category(category, actual ? "Actual (" : "Other (",
                     TextTree::FindChildNode(category, actual ? "Actual" : "Other"), false, true);
        t.Sort(sub, true);
        bool expanded = false;
        TreeNode* node = SectionNode(
            sub,
            Caption(actual ? "NIT_actual (Network ID %u, s%u)" : "NIT_other (Network ID %u, s%u)",
                    nit->network_id, nit->section_number),
            3, &nit->version, expanded);
        if (!node) return Step::Unchanged;
        t.Sort(category, true);
        DissectNitBat(dissect_, node, nit->section, false);
        node->set_expanded(expanded);
        shown_.nit = nit->serial;
        return Step::Shown;
    }
    const auto st = tables_.st.load();
    if (!Fresh(st, shown_.st)) return Step::Nothing;
    UpdateBracket bracket(t);
    bool expanded = false;
    // Looked up by the whole caption: "RST" must not be taken for it.
    TreeNode* node = OwnNode(t, root, ExactChild(root, "ST"), "ST", expanded);
    DissectSt(dissect_, node, st->section);
    node->set_expanded(expanded);
    shown_.st = st->serial;
    return Step::Shown;
}

TablesView::Step TablesView::ShowSdtOrBat(TreeNode* root) {
    TextTree& t = tree();
    const auto sdt = tables_.sdt.load();
    if (Fresh(sdt, shown_.sdt)) {
        UpdateBracket bracket(t);
        TreeNode* category = Category(root, "SDT (", t.FindNodeAtLevel("SDT", 1), true, true);
        t.Sort(category, true);
        const bool actual = sdt->table_id == 0x42;
        TreeNode* sub =
            Category(category, actual ? "Actual (" : "Other (",
                     TextTree::FindChildNode(category, actual ? "Actual" : "Other"), false, true);
        t.Sort(sub, true);
        bool expanded = false;
        TreeNode* node =
            SectionNode(sub,
                        Caption(actual ? "SDT_actual (TS ID %u, s%u)" : "SDT_other (TS ID %u, s%u)",
                                sdt->transport_stream_id, sdt->section_number),
                        3, &sdt->version, expanded);
        if (!node) return Step::Unchanged;
        t.Sort(category, true);
        DissectSdt(dissect_, node, sdt->section);
        node->set_expanded(expanded);
        shown_.sdt = sdt->serial;
        return Step::Shown;
    }
    const auto bat = tables_.bat.load();
    if (!Fresh(bat, shown_.bat)) return Step::Nothing;
    UpdateBracket bracket(t);
    TreeNode* category = Category(root, "BAT (", t.FindNodeAtLevel("BAT", 1), false, true);
    bool expanded = false;
    TreeNode* node = SectionNode(
        category, Caption("BAT (Bouquet ID %u, s%u)", bat->network_id, bat->section_number), 2,
        &bat->version, expanded);
    if (!node) return Step::Unchanged;
    t.Sort(category, true);
    DissectNitBat(dissect_, node, bat->section, true);
    node->set_expanded(expanded);
    shown_.bat = bat->serial;
    return Step::Shown;
}

TablesView::Step TablesView::ShowEit(TreeNode* root) {
    const auto eit = tables_.eit.load();
    if (!Fresh(eit, shown_.eit)) return Step::Nothing;
    TextTree& t = tree();
    UpdateBracket bracket(t);
    TreeNode* category = Category(root, "Event Information Tables (",
                                  t.FindNodeAtLevel("Event Information Tables", 1), true, false);
    t.Sort(category, true);

    const uint8_t id = eit->table_id;
    const char* prefix = "Other schedules (";
    const char* format = "EIT_schedule_other (Service ID %u, s%u)";
    if (id == 0x4E) {
        prefix = "Actual present/following (";
        format = "EIT_actual (Service ID %u, s%u)";
    } else if (id == 0x4F) {
        prefix = "Other present/following (";
        format = "EIT_other (Service ID %u, s%u)";
    } else if (id >= 0x50 && id <= 0x5F) {
        prefix = "Actual schedules (";
        format = "EIT_schedule_actual (Service ID %u, s%u)";
    }
    const std::string_view name(prefix, std::string_view(prefix).size() - 2);
    TreeNode* sub = Category(category, prefix, t.FindNodeAtLevel(name, 2), false, false);
    t.Sort(sub, true);

    bool expanded = false;
    TreeNode* node = SectionNode(sub, Caption(format, eit->service_id, eit->section_number), 3,
                                 &eit->version, expanded);
    if (!node) return Step::Unchanged;
    std::vector<std::string> lines;
    DissectEit(dissect_, node, eit->section, lines);
    epg_.add_eit_lines(id, eit->service_id, eit->section_number, eit->last_section_number, lines);
    node->set_expanded(expanded);
    shown_.eit = eit->serial;
    return Step::Shown;
}

TablesView::Step TablesView::ShowRst() {
    // Shown again on every notification while a section is held.
    const auto rst = tables_.rst.load();
    if (!rst) return Step::Nothing;
    zentrio::ShowRst(dissect_, rst->section);
    return Step::Shown;
}

TablesView::Step TablesView::ShowTime() {
    const auto tdt = tables_.tdt.load();
    if (!Fresh(tdt, shown_.tdt) || tdt->presence == 0) return Step::Nothing;
    uint8_t flags = tdt->presence;
    ShowTdtTot(dissect_, tdt->payload, flags);
    shown_.tdt = tdt->serial;
    return Step::Shown;
}

TablesView::Step TablesView::ShowMip(TreeNode* root) {
    const auto mip = tables_.mip.load();
    if (!Fresh(mip, shown_.mip)) return Step::Nothing;
    TextTree& t = tree();
    UpdateBracket bracket(t);
    bool expanded = false;
    TreeNode* node = OwnNode(t, root, t.FindNodeAtLevel("MIP", 1), "MIP", expanded);
    DissectMip(dissect_, node, mip->bytes);
    node->set_expanded(expanded);
    shown_.mip = mip->serial;
    return Step::Shown;
}

TablesView::Step TablesView::ShowPmtOrAit(TreeNode* root, uint16_t pid) {
    (void)root;
    TextTree& t = tree();
    const auto pat = tables_.pat.load();
    const bool pat_shown = pat && pat->serial == shown_.pat;
    const auto programs = tables_.programs.load();
    if (!pat_shown || !programs) return Step::Nothing;

    if (is_pmt_pid(tables_.state, pid)) {
        for (const ProgramTables& p : programs->programs) {
            if (p.entry.pid != pid) continue;
            const auto& pmt = p.pmt;
            uint64_t& shown = shown_.pmt[p.entry.program_number];
            if (!Fresh(pmt, shown)) break;
            note_pmt_pids(tables_, *pmt);
            UpdateBracket bracket(t);
            if (TreeNode* category = t.FindNodeAtLevel("Program Map Tables", 1)) {
                bool expanded = false;
                TreeNode* node =
                    SectionNode(category, Caption("PMT (prgID %u)", pmt->program_number, 0), 2,
                                &pmt->version, expanded);
                if (!node) return Step::Unchanged;
                DissectPmt(dissect_, node, pmt->section);
                node->set_expanded(expanded);
                category->set_caption(
                    CountedCaption("Program Map Tables (", category->child_count()));
                t.Sort(category, true);
            }
            shown = pmt->serial;
            return Step::Shown;
        }
    }

    if (tables_.private_pid_list.size() == 0 || !tables_.private_pid_list.contains(pid))
        return Step::Nothing;
    const auto privates = tables_.privates.load();
    for (const ProgramTables& p : programs->programs) {
        if (p.entry.program_number == 0 || !p.pmt) continue;
        for (const es_entry& e : p.pmt->streams) {
            if (e.elementary_pid != pid) continue;
            std::shared_ptr<const private_table> ait;
            if (privates)
                for (const auto& r : privates->tables)
                    if (r->pid == pid) ait = r;
            uint64_t& shown = shown_.ait[pid];
            if (!Fresh(ait, shown)) return Step::Nothing;
            UpdateBracket bracket(t);
            TreeNode* category = t.FindNodeAtLevel("Application Information Tables", 1);
            if (!category)
                category =
                    t.AddTreeNode(t.first(), CountedCaption("Application Information Tables (", 1));
            bool expanded = false;
            TreeNode* node =
                SectionNode(category, Caption("AIT (PID %u)", pid, 0), 2, &ait->version, expanded);
            if (!node) return Step::Unchanged;
            DissectAit(dissect_, node, ait->section);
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

void TablesView::UpdateTablesView(uint16_t pid) {
    TextTree& t = tree();
    if (!t.first() || t.first()->caption() != "Tables") {
        UpdateBracket bracket(t);
        t.Clear();
        t.AddTreeNode(nullptr, "Tables");
    }
    TreeNode* root = t.first();
    Step step = Step::Nothing;
    switch (pid) {
        case 0:
            ShowPat(root);
            return;
        case 1:
            ShowCat(root);
            return;
        case 16:
            step = ShowNitOrSt(root);
            break;
        case 17:
            step = ShowSdtOrBat(root);
            break;
        case 18:
            step = ShowEit(root);
            break;
        case 19:
            step = ShowRst();
            break;
        case 20:
            step = ShowTime();
            break;
        case 21:
            step = ShowMip(root);
            break;
        default:
            step = ShowPmtOrAit(root, pid);
            break;
    }
    // An unchanged section ends the update where it stands.
    if (step != Step::Unchanged && !root->expanded()) root->set_expanded(true);
}

}  // namespace zentrio
