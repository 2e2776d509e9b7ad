#pragma once
// What the dissections share with the rest of the main window: the tree
// they write into, the DVB text state, the PCR and private PID lists, the
// PCR list box rows, the "RF Source" caption and its label, the MIP history
// and the indicator counters.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/etr/etr_counters.h"
#include "analysis/store/pid_list.h"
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

    // Decimal PCR PIDs already in the PCR list box; the box's rows.
    PmtPidList* pcr_pid_list = &own_pcr_pids;
    std::vector<std::string>* pcr_list_box = &own_pcr_rows;
    // PIDs of stream_type 5 streams (read by the decoder).
    PmtPidList* private_pid_list = &own_private_pids;

    // Caption of the "RF Source" group box and the text of ActiveFLabel.
    std::string rf_source_caption;
    std::string active_f_label;

    MipHistory mip_history;
    EtrCounters* etr = nullptr;

    // Storage used when the owner does not point the members elsewhere.
    DissectTextState own_text;
    PmtPidList own_pcr_pids;
    PmtPidList own_private_pids;
    std::vector<std::string> own_pcr_rows;
};

}  // namespace zentrio
