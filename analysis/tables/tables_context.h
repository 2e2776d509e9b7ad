#pragma once
// Everything the table decoder keeps for one analysis: the published
// records that views read, the shared PID lists of the decoder, and the
// assembly state that only the decoding thread touches.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/store/analysis_state.h"
#include "analysis/tables/pid_set.h"
#include "analysis/tables/published.h"
#include "analysis/tables/table_records.h"
#include "core/packet_offsets.h"

namespace zentrio {

// DVB text (service and provider names) is decoded by a higher layer; the
// program injects it. The fallback drops control codes and reads the rest
// as Latin-1.
using DvbTextDecoder = std::function<std::string(const uint8_t* bytes, size_t length)>;
std::string fallback_dvb_text(const uint8_t* bytes, size_t length);

enum class TreeViewMode : int { Tables = 0, Services = 1, Pids = 2 };

// Assembly of one section (decoding thread only).
struct SectionAssembly {
    uint16_t expected = 0;   // section_length + 3 once the header was seen; 0 = none started
    uint16_t collected = 0;  // bytes copied so far
    std::vector<uint8_t> section;
    bool complete = false;      // passed its CRC and was parsed
    int64_t start_packet = -1;  // the packet its table_id came in

    bool in_progress() const { return expected != 0 && collected < expected; }
    // A fresh empty record.
    void clear() {
        expected = collected = 0;
        section.clear();
        complete = false;
    }
};

// NIT and EIT pack several sections per packet: bytes behind a completed
// section wait in a carry buffer (decoding thread only).
struct CarryAssembly {
    explicit CarryAssembly(size_t capacity) : carry(capacity) {}
    SectionAssembly sec;
    std::vector<uint8_t> carry;
    uint16_t fill = 0;
    // The packet each run of sections in the carry came in: the section at
    // carry offset X began in the packet of the last start at or before X.
    struct Start {
        uint16_t at;
        int64_t packet;
    };
    std::vector<Start> starts;
};

struct PrivateSet {
    std::vector<std::shared_ptr<const private_table>>
        tables;  // one per PID, in order of first section
    const private_table* find(uint16_t pid) const {
        for (const auto& t : tables)
            if (t->pid == pid) return t.get();
        return nullptr;
    }
};

// Packets of PIDs that no PAT has named yet, kept until the first PAT names
// them (file analysis only): a short capture may carry a PMT only before
// its first PAT, where a live receiver would get the next repetition.
struct HeldPackets {
    static constexpr size_t kMaxBytes = size_t(4) << 20;
    enum Seen : uint8_t { kNothing, kSections, kPes };
    std::vector<uint8_t> bytes;    // whole packets, in arrival order
    std::vector<int64_t> packets;  // the stream index of each
    std::array<uint8_t, 8192> seen{};
    bool closed = false;  // the first PAT came: nothing more is held
};

struct DecoderState {
    DecoderState() { route.fill(kNoRoute); }
    static constexpr int16_t kNoRoute = -1;
    static constexpr int16_t kNetworkRoute = -2;

    SectionAssembly pat, cat, sdt, bat, st, rst;
    std::vector<SectionAssembly> pmts;  // one per program of the accepted PAT, same order
    std::unordered_map<uint16_t, SectionAssembly> privates;
    CarryAssembly nit{1024};
    CarryAssembly eit{4096};
    bool bat_mode = false;
    // Set by reset_eit_assembly from any thread; acted on before the next EIT packet.
    std::atomic<bool> eit_reset_requested{false};
    // PID -> index into the accepted PAT's programs, the network PID, or none.
    std::array<int16_t, 8192> route{};
    // Working copies of what is published.
    std::shared_ptr<const ProgramSet> programs;
    std::shared_ptr<const PrivateSet> private_set;
    tdt_table time;  // TOT fields survive a packet that carries only a TDT
    HeldPackets held;
    uint64_t serial = 0;
    // Packets given to decode_packet since the tables were emptied, the
    // index of the one being decoded, and the packet where the section
    // being parsed began.
    int64_t packets = 0;
    int64_t packet = -1;
    int64_t section_packet = -1;
};

class TablesContext {
  public:
    explicit TablesContext(AnalysisState& analysis_state) : state(analysis_state) {}
    TablesContext(const TablesContext&) = delete;
    TablesContext& operator=(const TablesContext&) = delete;

    AnalysisState& state;
    DvbTextDecoder decode_text = fallback_dvb_text;

    // Filled by the PMT dissection on the main thread; the decoder reads them.
    PidSet pcr_pid_list;
    PidSet private_pid_list;
    std::atomic<bool> sdt_changed{false};
    std::atomic<int> tree_view_mode{int(TreeViewMode::Tables)};
    // Set before the decoder starts when the input is a file: sections of
    // PIDs not yet named are kept until the first PAT (HeldPackets).
    bool hold_until_pat = false;
    // Set before the decoder starts when the input is a file: where each
    // packet lies in it (records then carry their file offset).
    const PacketOffsets* file_offsets = nullptr;

    // The last accepted section of each kind (null until one was accepted).
    Published<pat_table> pat;
    Published<cat_table> cat;
    Published<nit_table> nit;
    Published<bat_table> bat;
    Published<sdt_table> sdt;
    Published<eit_table> eit;
    Published<tdt_table> tdt;
    Published<mip_table> mip;
    Published<st_table> st;
    Published<rst_table> rst;
    Published<ProgramSet> programs;  // the PAT's programs with their PMT and service
    Published<PrivateSet> privates;

    DecoderState dec;  // decoding thread only

    uint64_t next_serial() { return ++dec.serial; }
};

// Empties every record, both carry buffers and bat_mode. Returns 0, or 1
// when memory ran out (the records then stay empty).
int tables_init(TablesContext& ctx);
// The position of the section being parsed (decoding thread only).
StreamPosition section_position(const TablesContext& ctx);

// Releases every record with what it owns (readers still holding one keep it).
void tables_free(TablesContext& ctx);
// No EIT section in progress, nothing carried. Safe from any thread (the
// "Reset" of the indicator panel): the decoder applies it before it
// assembles its next EIT packet.
void reset_eit_assembly(TablesContext& ctx);

// The acquisition reset of Play and of a lost lock (beside
// clear_analysis_state): empties pcr_pid_list and private_pid_list and
// sets sdt_changed so the services view rebuilds.
void reset_table_lists(TablesContext& ctx);

// What the PMT dissection adds for a PMT it shows: the PCR PID to
// pcr_pid_list and the PIDs of stream_type 5 to private_pid_list.
void note_pmt_pids(TablesContext& ctx, const pmt_table& pmt);

}  // namespace zentrio
