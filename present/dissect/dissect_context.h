#pragma once
// What the dissections share with the rest of the program: the tree they
// write into, the DVB text state, the MIP history and the indicator
// counters, and the facts they find for the views beside the tree (the PCR
// and private PIDs, the network name).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/etr/etr_counters.h"
#include "analysis/tables/pid_set.h"
#include "present/dissect/text_adapters.h"
#include "present/tree/text_tree.h"

namespace zentrio {

// synchronization_time_stamp of the last three MIPs, in milliseconds.
class MipHistory {
  public:
    // Pushes a value (the oldest of three drops out); true when three are held.
    bool Push(double ms);
    size_t size() const { return count_; }
    double at(size_t i) const { return values_[i]; }  // 0 = oldest
    void Clear() { count_ = 0; }

  private:
    std::array<double, 3> values_{};
    size_t count_ = 0;
};

// Unequal steps between three consecutive time stamps (one-second wrap).
bool MipTimingStepsDiffer(double oldest, double middle, double newest);

struct DissectContext {
    explicit DissectContext(TextTree& t) : tree(t) {}

    TextTree& tree;
    DissectTextState* text = &own_text;

    // PCR PIDs in the order the PMTs named them (the PCR list's rows), and
    // the PIDs of stream_type 5 streams (read by the decoder).
    PidSet* pcr_pid_list = &own_pcr_pids;
    PidSet* private_pid_list = &own_private_pids;

    // The name the last NIT actual carried; empty until one did.
    std::string network_name;

    MipHistory mip_history;
    EtrCounters* etr = nullptr;

    // The section being dissected: every line's range counts from its first
    // byte. `section_owner` keeps those bytes alive for the section node
    // (the record they belong to); none keeps them only while dissecting.
    std::span<const uint8_t> section;
    std::shared_ptr<const void> section_owner;
    // Where the record's section began in the stream (SectionSource).
    int64_t section_packet = -1;
    int64_t section_file_offset = -1;

    // State of the loop being walked, for its descriptor handlers: whether
    // the section is a NIT actual, and the programme-guide texts of the EIT
    // event in progress.
    bool nit_actual = false;
    std::string* epg_line = nullptr;
    std::string* extended_text = nullptr;

    // Storage used when the owner does not point the members elsewhere.
    DissectTextState own_text;
    PidSet own_pcr_pids;
    PidSet own_private_pids;
};

}  // namespace zentrio
