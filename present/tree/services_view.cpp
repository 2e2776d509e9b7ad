/*
 * Builds the Services and PID tree views and their grid rows from the analysis state.
 * BuildServicesView makes one node per program_list entry, with lines for provider, CA mode,
 * running status, EIT and its PIDs. BuildPidsView makes one node per pid_list record, with its
 * rate and type, plus net and overall bitrate lines. Both read under a shared store_lock inside an
 * UpdateBracket. Both reuse the root when its key names their role and otherwise clear the tree.
 * Nodes are found by NodeKey rather than by caption. Each view's state remembers the ids already
 * reported, so a build returns only new ids and queues grid rows for them.
 */
#include "present/tree/services_view.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "core/ts_ids.h"
#include "present/names/names.h"
#include "present/tree/node_keys.h"

namespace zentrio {

namespace {

// Takes two unsigned values. Callers with one value pass 0 as the second, and the format never
// reads it. Output longer than 63 characters is cut off.
std::string Format(const char* format, unsigned a, unsigned b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string ServiceText(uint16_t id) {
    return Format("0x%X (%u)", id, id);
}

// CA_PID of a CA descriptor (tag 9) long enough to carry one.
std::optional<uint16_t> CaPid(const descriptor_node& d) {
    // The CA PID is 13 bits: the low 5 bits of payload[2] and all of payload[3]. With payload[2] =
    // 0xE1 and payload[3] = 0x00, the PID is 0x0100.
    if (d.tag != 0x09 || d.length <= 3 || d.payload.size() < 4) return std::nullopt;
    return uint16_t(((d.payload[2] & 0x1F) << 8) | d.payload[3]);
}

const std::vector<es_entry>* StreamsOf(const s_program_list& p) {
    // Null when the service has no parsed PMT streams.
    return p.streams ? &p.streams->streams : nullptr;
}

// A PID is shown scrambled when the (first) service it belongs to is and
// the PID carries video or audio.
bool PidScrambled(const ProgramList& programs, const std::vector<uint16_t>& services,
                  uint8_t stream_type) {
    // The stream_type values that count as video or audio here.
    static constexpr std::array<uint8_t, 9> kAv{1, 2, 3, 4, 15, 16, 17, 27, 28};
    if (services.empty() || std::find(kAv.begin(), kAv.end(), stream_type) == kAv.end())
        return false;
    // Only the first service decides, using bit 0 of its ca_byte, the same bit the CA Mode line
    // reads.
    const s_program_list* p = programs.find(services.front());
    return p && (p->ca_byte & 1);
}

std::string ServicesText(const std::vector<uint16_t>& ids) {
    std::string out;
    for (const uint16_t id : ids) {
        if (!out.empty()) out += ", ";
        out += ServiceText(id);
    }
    return out;
}

// The view's root when it is the one shown (its caption now `counted`),
// else the tree emptied to a new root `caption`.
TreeNode* RootOf(TextTree& tree, TreeRole role, std::string_view caption,
                 const std::string& counted) {
    // The root is reused only when its key is NodeKey(role) with id 0. Any other first node means
    // another view is shown, so the tree is rebuilt. A new root gets the plain caption; later
    // builds set the counted one.
    TreeNode* root = tree.first();
    if (!root || root->facts().key != NodeKey(role)) {
        tree.Clear();
        root = tree.AddTreeNode(nullptr, std::string(caption));
        root->facts().key = NodeKey(role);
        return root;
    }
    root->set_caption(counted);
    return root;
}

// A line of the view standing for a PID, in the role given.
TreeNode* AddPidLine(TextTree& tree, TreeNode* under, std::string caption, TreeRole role,
                     uint16_t pid, uint16_t detail = 0) {
    TreeNode* n = tree.AddTreeNode(under, std::move(caption));
    n->facts().key = NodeKey(role, pid, detail);
    n->facts().has_value = true;
    n->facts().value = pid;
    return n;
}

// The lines under a service's node.
void AddServiceLines(TextTree& tree, TreeNode* node, const s_program_list& p) {
    tree.AddTreeNode(node, "Provider = " + p.provider_name);
    tree.AddTreeNode(node,
                     std::string("CA Mode = ") + ((p.ca_byte & 1) ? "scrambled" : "not scrambled"));
    tree.AddTreeNode(node, "running_status = " + RunningStatusText(p.ca_byte));
    tree.AddTreeNode(
        node, std::string("EIT Schedule = ") + ((p.eit_flags & 2) ? "present" : "not present"));
    tree.AddTreeNode(node,
                     std::string("EIT PF = ") + ((p.eit_flags & 1) ? "present" : "not present"));
    AddPidLine(tree, node, Format("0x%X, (%u) PMT", p.pmt_pid, p.pmt_pid), TreeRole::ServicePmt,
               p.pmt_pid);
    bool pcr_listed = false;
    // A CA PID named in several streams of the service gets only one ECM line.
    std::set<uint16_t> ecms;
    if (const auto* streams = StreamsOf(p)) {
        for (const es_entry& e : *streams) {
            AddPidLine(tree, node,
                       Format("0x%X, (%u) ", e.elementary_pid, e.elementary_pid) +
                           StreamTypeName(e.stream_type),
                       TreeRole::ServiceStream, e.elementary_pid, e.stream_type);
            // When the PCR travels on one of the listed streams, it gets no line of its own.
            pcr_listed |= e.elementary_pid == p.pcr_pid;
            for (const descriptor_node& d : e.descriptors) {
                const auto ca = CaPid(d);
                if (ca && ecms.insert(*ca).second)
                    AddPidLine(tree, node, Format("0x%X, (%u) ECM", *ca, *ca), TreeRole::ServiceEcm,
                               *ca);
            }
        }
    }
    // A PCR PID of 0 or kNoPcrPid is never listed.
    if (!pcr_listed && p.pcr_pid != 0 && p.pcr_pid != kNoPcrPid)
        AddPidLine(tree, node, Format("0x%X, (%u) PCR", p.pcr_pid, p.pcr_pid), TreeRole::ServicePcr,
                   p.pcr_pid);
}

// The image of a picture word in a level-2 line (-1: none of them).
int WordImage(std::string upper) {
    // Upper-cases ASCII letters only, working on the caller's string taken by value.
    for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    struct Image {
        const char* word;
        int index;
    };
    static constexpr std::array<Image, 6> kImages{
        {{"VIDEO", 12}, {"AUDIO", 5}, {"PMT", 6}, {"DATA", 7}, {"STREAM", 13}, {"PRIVATE", 8}}};
    // The first word in table order wins: "private data" gives 7 through DATA, and "video stream"
    // gives 12 through VIDEO.
    for (const Image& i : kImages)
        if (upper.find(i.word) != std::string::npos) return i.index;
    return -1;
}

constexpr int kPidLineImage = 4;  // a line naming a PID with no picture word

}  // namespace

std::string BitrateText(double bps) {
    // The value is narrowed to float before comparing and printing. 1,500,000 prints as "1.50
    // Mbit/s", 1,500 as "1.50 kbit/s" and 999.5 as "999.50 bit/s".
    const float r = float(bps);
    char text[48];
    if (r >= 1'000'000.0f) {
        std::snprintf(text, sizeof text, "%.2f Mbit/s", double(r / 1e6f));
    } else if (r >= 1000.0f) {
        std::snprintf(text, sizeof text, "%.2f kbit/s", double(r / 1000.0f));
    } else {
        std::snprintf(text, sizeof text, "%.2f bit/s", double(r));
    }
    return text;
}

std::string RunningStatusText(uint8_t ca_byte) {
    static constexpr std::array<const char*, 6> kStates{
        "undefined", "not running", "starts in a few seconds",
        "pausing",   "running",     "service off-air"};
    // Bits 1 to 3 index the table and bit 0 is the scramble flag. ca_byte 9 gives (9 >> 1) & 7 =
    // 4, which is "running". Any value up to 11 keeps the index at 5 or below, within the six
    // entries.
    if (ca_byte > 11) return "future use";
    return kStates[(ca_byte >> 1) & 7];
}

std::string ServicesOfPid(const ProgramList& programs, uint16_t pid, bool pmt_mode) {
    return ServicesText(ServiceIdsOfPid(programs, pid, pmt_mode));
}

std::vector<uint16_t> ServiceIdsOfPid(const ProgramList& programs, uint16_t pid, bool pmt_mode) {
    std::vector<uint16_t> out;
    auto add = [&](uint16_t id) { out.push_back(id); };
    for (const auto& entry : programs) {
        const s_program_list& p = *entry;
        // A PMT match (in pmt_mode) or a PCR match returns that one service at once, dropping ids
        // collected from earlier services.
        if ((pmt_mode && p.pmt_pid == pid) || p.pcr_pid == pid) return {p.program_number};
        const auto* streams = StreamsOf(p);
        if (!streams) continue;
        for (const es_entry& e : *streams) {
            if (e.elementary_pid == pid) {
                add(p.program_number);
                continue;
            }
            bool found = false;
            // Only each stream's first CA descriptor is checked. A match adds the service and
            // skips its remaining streams.
            for (const descriptor_node& d : e.descriptors) {
                if (const auto ca = CaPid(d)) {
                    found = *ca == pid;
                    break;  // only the first CA descriptor counts
                }
            }
            if (found) {
                add(p.program_number);
                break;
            }
        }
    }
    return out;
}

// Returns 0 for an unknown service or a service_type not in the table, and otherwise 1, 2 or 3.
// That value indexes the four images in ServicesImageIndex.
int ServiceKind(const ProgramList& programs, uint16_t service_id) {
    struct Kind {
        uint8_t type;
        int kind;
    };
    static constexpr std::array<Kind, 10> kKinds{{{0x01, 1},
                                                  {0x11, 1},
                                                  {0x16, 1},
                                                  {0x19, 1},
                                                  {0x1F, 1},
                                                  {0x20, 1},
                                                  {0x02, 2},
                                                  {0x07, 2},
                                                  {0x0A, 2},
                                                  {0x0C, 3}}};
    const s_program_list* p = programs.find(service_id);
    if (!p) return 0;
    for (const Kind& k : kKinds)
        if (k.type == p->service_type) return k.kind;
    return 0;
}

int ServicesImageIndex(const ProgramList& programs, const TreeNode* node) {
    if (!node) return -1;
    const uint64_t key = node->facts().key;
    switch (RoleOf(key)) {
        case TreeRole::Service: {
            static constexpr std::array<int, 4> kImages{10, 3, 9, 14};
            // IdOf holds the service_id, and the kind (0 to 3) selects one of the four images.
            return kImages[size_t(ServiceKind(programs, uint16_t(IdOf(key))))];
        }
        case TreeRole::ServicePmt:
            return WordImage("PMT");
        case TreeRole::ServiceStream: {
            // SectionOf holds the stream_type that AddPidLine stored as the detail.
            const int image = WordImage(StreamTypeName(uint8_t(SectionOf(key))));
            return image >= 0 ? image : kPidLineImage;
        }
        case TreeRole::ServiceEcm:
        case TreeRole::ServicePcr:
            return kPidLineImage;
        default:
            // The service's text lines: a picture word in them still counts
            // (a provider named for its audio).
            return node->level() == 2 && !key ? WordImage(node->caption()) : -1;
    }
}

GridRow ServicesGridRow(const s_program_list& p) {
    char type[16];
    std::snprintf(type, sizeof type, " (0x%02X)", unsigned(p.service_type));
    char id[32];
    std::snprintf(id, sizeof id, "0x%04X (%u)", unsigned(p.program_number),
                  unsigned(p.program_number));
    // The columns in order: blank, name, id, type name with its hex value, provider, scrambled
    // flag, blank.
    return {"",
            p.service_name,
            id,
            ServiceTypeName(p.service_type) + std::string(type),
            p.provider_name,
            (p.ca_byte & 1) ? "Yes" : "No",
            ""};
}

std::vector<uint16_t> BuildServicesView(TextTree& tree, TablesContext& tables,
                                        ServicesViewState& state) {
    std::vector<uint16_t> added;
    // Builds only when the SDT-changed flag is set and both PAT and SDT are loaded. The flag is
    // cleared only at the end, so an early return leaves the build pending.
    if (!tables.sdt_changed.load(std::memory_order_relaxed) || !tables.pat.load() ||
        !tables.sdt.load())
        return added;
    AnalysisState& s = tables.state;
    // The shared lock is held for the whole build while program_list is read.
    std::shared_lock lock(s.store_lock);
    UpdateBracket bracket(tree);
    TreeNode* root = RootOf(tree, TreeRole::ServicesRoot, "Services",
                            Format("Services (%u)", unsigned(s.program_list.size()), 0));
    for (const auto& entry : s.program_list) {
        const s_program_list& p = *entry;
        // state.rows remembers the services already reported, so each service enters added and
        // new_rows only once.
        if (state.rows.insert(p.program_number).second) {
            added.push_back(p.program_number);
            state.new_rows.push_back(ServicesGridRow(p));
        }

        const std::string caption =
            p.service_name + Format(" (0x%X, %u)", p.program_number, p.program_number);
        const uint64_t key = NodeKey(TreeRole::Service, p.program_number);
        TreeNode* node = tree.FindKeyed(root, key);
        // A node whose caption is unchanged is left as it stands, lines included.
        if (node && node->caption() == caption) continue;  // shown as it is
        if (node) {
            // Renamed: the service's own node takes the new name and lines.
            node->set_caption(caption);
            // The old lines are removed before AddServiceLines adds the current ones, so no line
            // appears twice.
            tree.DeleteChildren(node);
        } else {
            node = tree.AddTreeNode(root, caption);
            node->facts().key = key;
            node->facts().has_value = true;
            node->facts().value = p.program_number;
        }
        AddServiceLines(tree, node, p);
    }
    if (!root->expanded()) root->set_expanded(true);
    tree.Sort(root, false);
    // Cleared after the build, so the next call waits for the next SDT change.
    tables.sdt_changed.store(false, std::memory_order_relaxed);
    return added;
}

std::vector<uint16_t> BuildPidsView(TextTree& tree, TablesContext& tables, PidsViewState& state) {
    std::vector<uint16_t> added;
    if (!tables.pat.load() || !tables.sdt.load()) return added;
    // pmt_wait_from is set at the first build that finds a PMT missing. Once kPmtWaitMs have
    // passed since then, the build goes on anyway. pmts_complete then stays true, so this wait
    // never repeats. The uint32_t subtraction still gives the elapsed time if the tick count
    // wraps.
    if (!state.pmts_complete) {
        // The first build waits for every PMT the PAT announces, but not for
        // ever: a PMT missing from the stream must not hide every PID.
        const auto programs = tables.programs.load();
        if (!programs) return added;
        const bool missing = std::any_of(programs->programs.begin(), programs->programs.end(),
                                         [](const ProgramTables& p) { return !p.pmt; });
        if (missing) {
            const uint32_t now = tables.state.clock->tick_ms();
            if (!state.pmt_wait_from) state.pmt_wait_from = now;
            if (now - *state.pmt_wait_from < kPmtWaitMs) return added;
        }
        state.pmts_complete = true;
    }
    AnalysisState& s = tables.state;
    std::shared_lock lock(s.store_lock);
    UpdateBracket bracket(tree);
    TreeNode* root =
        RootOf(tree, TreeRole::PidsRoot, "PID", Format("PID (%u)", unsigned(s.pid_list.size()), 0));
    double null_rate = 0;
    for (const auto& record : s.pid_list) {
        const pid_record& r = *record;
        const uint16_t p = r.pid;
        const std::string key = Format("0x%04X (%u)", p, p);
        const uint64_t span = r.span_ms;
        double rate = 0;
        std::string rate_text = "0.00 bit/s";
        if (span != 0) {
            // Bits per second are packets times 188 bytes times 8, divided by the span in
            // milliseconds, rounded through float. 1000 packets over 1000 ms give 1,504,000, shown
            // as "1.50 Mbit/s".
            rate = double(float(double(int64_t(r.packets)) * 188.0 * 8.0 * 1000.0 / double(span)));
            rate_text = BitrateText(rate);
        }
        // The null PID's rate is kept so the net bitrate can leave it out.
        if (p == kNullPid) null_rate = rate;

        const uint8_t kind = r.kind;
        const uint8_t stream_type = r.stream_type;
        std::string type;
        // The type is chosen in order: null PID, reserved PIDs below 32, stream_type (128 on a PSI
        // PID is named PMT), EMM, ECM, and unreferenced when kind is 0. Anything else leaves the
        // type empty.
        if (p == kNullPid) {
            type = "Null packet";
        } else if (p < 32) {
            type = ReservedPidName(p);
        } else if (stream_type != 0) {
            type = (kind & kKindPsi) && stream_type == 128 ? "PMT" : StreamTypeName(stream_type);
        } else if (kind & kKindEmm) {
            type = "EMM";
        } else if (kind & kKindEcm) {
            type = "ECM";
        } else if (kind == 0) {
            type = "Unreferenced";
        }

        const bool new_row = state.rows.insert(p).second;
        // A PCR PID is named once its service is known, whenever that is.
        if ((kind & kKindPcr) && !state.pcr_services.contains(p)) {
            std::string service = ServicesOfPid(s.program_list, p, false);
            if (!service.empty()) state.pcr_services.emplace(p, std::move(service));
        }
        // A PID seen for the first time queues a grid row. For a PMT PID the services are looked
        // up with pmt_mode true, so the service whose PMT it is gets named.
        if (new_row) {
            added.push_back(p);
            const std::vector<uint16_t> services = ServiceIdsOfPid(s.program_list, p, false);
            state.new_rows.push_back(
                {key,
                 type == "PMT" ? ServicesOfPid(s.program_list, p, true) : ServicesText(services),
                 rate_text, PidScrambled(s.program_list, services, stream_type) ? "Yes" : "No",
                 (kind & kKindPcr) ? "Yes" : "No", type});
        }

        // An existing node only gets its rate caption updated, and its child lines stay as first
        // built. A PID already in the grid also queues its new rate in state.rates.
        if (TreeNode* node = tree.FindKeyed(root, NodeKey(TreeRole::Pid, p))) {
            node->set_caption(key + " - " + rate_text);
            if (!new_row) state.rates.emplace_back(key, rate_text);
            continue;
        }
        TreeNode* node = AddPidLine(tree, root, key + " - " + rate_text, TreeRole::Pid, p);
        auto flags = [&] {
            if (kind & kKindPcr) tree.AddTreeNode(node, "With PCR");
            if (kind & kKindPts) tree.AddTreeNode(node, "With PTS");
        };
        // The null PID gets only its type line, PIDs from 32 up list the PCR and PTS lines before
        // the type, and reserved PIDs list the type first.
        if (p == kNullPid) {
            tree.AddTreeNode(node, "Type: " + type);
        } else if (p >= 32) {
            flags();
            tree.AddTreeNode(node, "Type: " + type);
        } else {
            tree.AddTreeNode(node, "Type: " + type);
            flags();
        }
    }
    // The net bitrate is the overall rate minus the null PID's rate. Both lines are keyed by role,
    // so later builds update them in place.
    const double usb_rate = s.values.usb_rate.load(std::memory_order_relaxed);
    struct RateLine {
        TreeRole role;
        const char* prefix;
        double value;
    };
    for (const RateLine& line :
         {RateLine{TreeRole::NetBitrate, "Net Bitrate - ", usb_rate - null_rate},
          RateLine{TreeRole::OverallBitrate, "Overall Bitrate - ", usb_rate}}) {
        const std::string caption = line.prefix + BitrateText(line.value);
        if (TreeNode* node = tree.FindKeyed(root, NodeKey(line.role))) {
            node->set_caption(caption);
        } else {
            tree.AddTreeNode(root, caption)->facts().key = NodeKey(line.role);
        }
    }
    // Sorting runs after all PIDs and rate lines are in place.
    tree.Sort(root, false);
    if (!root->expanded()) root->set_expanded(true);
    return added;
}

}  // namespace zentrio
