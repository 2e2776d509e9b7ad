#include "present/tree/services_view.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "core/ts_ids.h"
#include "present/names/names.h"

namespace zentrio {

namespace {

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
    if (d.tag != 0x09 || d.length <= 3 || d.payload.size() < 4) return std::nullopt;
    return uint16_t(((d.payload[2] & 0x1F) << 8) | d.payload[3]);
}

const std::vector<es_entry>* StreamsOf(const s_program_list& p) {
    return p.streams ? &p.streams->streams : nullptr;
}

// Up to the first "(" removed, and the last character.
std::string_view NumberInParens(std::string_view s) {
    const size_t open = s.find('(');
    if (open == std::string_view::npos) return {};
    const size_t close = s.find(')', open + 1);
    return s.substr(open + 1,
                    close == std::string_view::npos ? std::string_view::npos : close - open - 1);
}

// A service_id written in decimal (digits only, at most 65535).
std::optional<uint16_t> ServiceIdText(std::string_view digits) {
    unsigned value = 0;
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + unsigned(ch - '0');
    }
    if (value > 0xFFFF) return std::nullopt;
    return uint16_t(value);
}

// A PID is shown scrambled when the service it belongs to is and the PID
// carries video or audio.
bool PidScrambled(const ProgramList& programs, std::string_view service, uint8_t stream_type) {
    static constexpr std::array<uint8_t, 9> kAv{1, 2, 3, 4, 15, 16, 17, 27, 28};
    if (service.empty() || std::find(kAv.begin(), kAv.end(), stream_type) == kAv.end())
        return false;
    const std::optional<uint16_t> id = ServiceIdText(NumberInParens(service));
    const s_program_list* p = id ? programs.find(*id) : nullptr;
    return p && (p->ca_byte & 1);
}

TreeNode* RootOf(TextTree& tree, std::string_view must_have, bool prefix,
                 const std::string& counted) {
    TreeNode* root = tree.first();
    const bool ok = root && (prefix ? root->caption().starts_with(must_have)
                                    : root->caption().find(must_have) != std::string::npos);
    if (!ok) {
        tree.Clear();
        return tree.AddTreeNode(nullptr, std::string(must_have));
    }
    root->set_caption(counted);
    return root;
}

}  // namespace

std::string BitrateText(double bps) {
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
    if (ca_byte > 11) return "future use";
    return kStates[(ca_byte >> 1) & 7];
}

std::string ServicesOfPid(const ProgramList& programs, uint16_t pid, bool pmt_mode) {
    std::string out;
    auto add = [&](uint16_t id) {
        if (!out.empty()) out += ", ";
        out += ServiceText(id);
    };
    for (const auto& entry : programs) {
        const s_program_list& p = *entry;
        if ((pmt_mode && p.pmt_pid == pid) || p.pcr_pid == pid)
            return ServiceText(p.program_number);
        const auto* streams = StreamsOf(p);
        if (!streams) continue;
        for (const es_entry& e : *streams) {
            if (e.elementary_pid == pid) {
                add(p.program_number);
                continue;
            }
            bool found = false;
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
    if (node->level() == 1) {
        std::string_view c = node->caption();
        while (!c.empty() && c.front() == ' ') c.remove_prefix(1);
        while (!c.empty() && c.back() == ' ') c.remove_suffix(1);
        const size_t comma = c.size() > 1 ? c.find(',', 1) : std::string_view::npos;
        if (comma == std::string_view::npos) return -1;
        std::string_view id = c.substr(std::min(c.size(), comma + 2));
        if (!id.empty()) id.remove_suffix(1);
        const std::optional<uint16_t> value = ServiceIdText(id);
        static constexpr std::array<int, 4> kImages{10, 3, 9, 14};
        return kImages[size_t(value ? ServiceKind(programs, *value) : 0)];
    }
    if (node->level() == 2) {
        std::string upper = node->caption();
        for (char& ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
        struct Image {
            const char* word;
            int index;
        };
        static constexpr std::array<Image, 6> kImages{
            {{"VIDEO", 12}, {"AUDIO", 5}, {"PMT", 6}, {"DATA", 7}, {"STREAM", 13}, {"PRIVATE", 8}}};
        for (const Image& i : kImages)
            if (upper.find(i.word) != std::string::npos) return i.index;
        if (upper.starts_with("0X")) return 4;
    }
    return -1;
}

GridRow ServicesGridRow(const s_program_list& p) {
    char type[16];
    std::snprintf(type, sizeof type, " (0x%02X)", unsigned(p.service_type));
    char id[32];
    std::snprintf(id, sizeof id, "0x%04X (%u)", unsigned(p.program_number),
                  unsigned(p.program_number));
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
    if (!tables.sdt_changed.load(std::memory_order_relaxed) || !tables.pat.load() ||
        !tables.sdt.load())
        return added;
    AnalysisState& s = tables.state;
    std::shared_lock lock(s.store_lock);
    UpdateBracket bracket(tree);
    TreeNode* root =
        RootOf(tree, "Services", true, Format("Services (%u)", unsigned(s.program_list.size()), 0));
    for (const auto& entry : s.program_list) {
        const s_program_list& p = *entry;
        if (state.rows.insert(p.program_number).second) {
            added.push_back(p.program_number);
            state.new_rows.push_back(ServicesGridRow(p));
        }

        const std::string caption =
            p.service_name + Format(" (0x%X, %u)", p.program_number, p.program_number);
        if (tree.FindNodeAtLevel(caption, 1)) continue;
        TreeNode* node = tree.AddTreeNode(root, caption);
        tree.AddTreeNode(node, "Provider = " + p.provider_name);
        tree.AddTreeNode(
            node, std::string("CA Mode = ") + ((p.ca_byte & 1) ? "scrambled" : "not scrambled"));
        tree.AddTreeNode(node, "running_status = " + RunningStatusText(p.ca_byte));
        tree.AddTreeNode(
            node, std::string("EIT Schedule = ") + ((p.eit_flags & 2) ? "present" : "not present"));
        tree.AddTreeNode(
            node, std::string("EIT PF = ") + ((p.eit_flags & 1) ? "present" : "not present"));
        tree.AddTreeNode(node, Format("0x%X, (%u) PMT", p.pmt_pid, p.pmt_pid));
        bool pcr_listed = false;
        std::set<uint16_t> ecms;
        if (const auto* streams = StreamsOf(p)) {
            for (const es_entry& e : *streams) {
                tree.AddTreeNode(node, Format("0x%X, (%u) ", e.elementary_pid, e.elementary_pid) +
                                           StreamTypeName(e.stream_type));
                pcr_listed |= e.elementary_pid == p.pcr_pid;
                for (const descriptor_node& d : e.descriptors) {
                    const auto ca = CaPid(d);
                    if (ca && ecms.insert(*ca).second)
                        tree.AddTreeNode(node, Format("0x%X, (%u) ECM", *ca, *ca));
                }
            }
        }
        if (!pcr_listed && p.pcr_pid != 0 && p.pcr_pid != kNoPcrPid)
            tree.AddTreeNode(node, Format("0x%X, (%u) PCR", p.pcr_pid, p.pcr_pid));
    }
    if (!root->expanded()) root->set_expanded(true);
    tree.Sort(root, false);
    tables.sdt_changed.store(false, std::memory_order_relaxed);
    return added;
}

std::vector<uint16_t> BuildPidsView(TextTree& tree, TablesContext& tables, PidsViewState& state) {
    std::vector<uint16_t> added;
    if (!tables.pat.load() || !tables.sdt.load()) return added;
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
    TreeNode* root = RootOf(tree, "PID", false, Format("PID (%u)", unsigned(s.pid_list.size()), 0));
    double null_rate = 0;
    for (const auto& record : s.pid_list) {
        const pid_record& r = *record;
        const uint16_t p = r.pid;
        const std::string key = Format("0x%04X (%u)", p, p);
        const uint64_t span = r.span_ms;
        double rate = 0;
        std::string rate_text = "0.00 bit/s";
        if (span != 0) {
            rate = double(float(double(int64_t(r.packets)) * 188.0 * 8.0 * 1000.0 / double(span)));
            rate_text = BitrateText(rate);
        }
        if (p == kNullPid) null_rate = rate;

        const uint8_t kind = r.kind;
        const uint8_t stream_type = r.stream_type;
        std::string type;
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
        if (new_row) {
            added.push_back(p);
            const std::string service = ServicesOfPid(s.program_list, p, false);
            state.new_rows.push_back(
                {key, type == "PMT" ? ServicesOfPid(s.program_list, p, true) : service, rate_text,
                 PidScrambled(s.program_list, service, stream_type) ? "Yes" : "No",
                 (kind & kKindPcr) ? "Yes" : "No", type});
        }

        if (TreeNode* node = tree.FindNodeAtLevel(key, 1)) {
            node->set_caption(key + " - " + rate_text);
            if (!new_row) state.rates.emplace_back(key, rate_text);
            continue;
        }
        TreeNode* node = tree.AddTreeNode(root, key + " - " + rate_text);
        auto flags = [&] {
            if (kind & kKindPcr) tree.AddTreeNode(node, "With PCR");
            if (kind & kKindPts) tree.AddTreeNode(node, "With PTS");
        };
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
    const double usb_rate = s.values.usb_rate.load(std::memory_order_relaxed);
    for (const auto& [prefix, value] :
         {std::pair<std::string, double>{"Net Bitrate - ", usb_rate - null_rate},
          std::pair<std::string, double>{"Overall Bitrate - ", usb_rate}}) {
        const std::string caption = prefix + BitrateText(value);
        if (TreeNode* node = tree.FindNodeAtLevel(prefix, 1)) {
            node->set_caption(caption);
        } else {
            tree.AddTreeNode(root, caption);
        }
    }
    tree.Sort(root, false);
    if (!root->expanded()) root->set_expanded(true);
    return added;
}

}  // namespace zentrio
