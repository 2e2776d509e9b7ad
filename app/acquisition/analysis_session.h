#pragma once
// Everything the analyses of one window share, and its reset as a whole:
// the store and the shared lists, the table records with the tree of the
// three views and the programme guide built from them, the PCR chart feed
// and the TR 101 290 lists. Nothing here knows about widgets.
#include <cstdint>
#include <memory>

#include "analysis/charts/pcr_feed.h"
#include "analysis/etr/etr_monitor.h"
#include "analysis/store/analysis_state.h"
#include "analysis/tables/tables_context.h"
#include "present/epg/epg_store.h"
#include "present/text/dvb_text_state.h"
#include "present/tree/tables_view.h"

namespace zentrio {

struct SessionOptions {
    size_t store_size = kStoreSize;
    // The tree update's periodic step ("Report", the first PCR row, the
    // bitrate label).
    uint32_t periodic_ms = 5000;
};

class AnalysisSession {
  public:
    enum class Reset { Play, LockLoss };

    // Throws std::bad_alloc when the store cannot be had.
    explicit AnalysisSession(Clock& clock, SessionOptions options = {});
    AnalysisSession(const AnalysisSession&) = delete;
    AnalysisSession& operator=(const AnalysisSession&) = delete;

    AnalysisState& state() { return state_; }
    TablesContext& tables() { return tables_; }
    DvbTextState& dvb_text() { return dvb_text_; }
    EpgStore& epg() { return epg_; }
    TablesView& tables_view() { return tables_view_; }
    PcrFeed& pcr_feed() { return pcr_feed_; }
    EtrListModel& etr_model() { return etr_model_; }

    // Forgets everything the analysis found: PID and program records,
    // counters, table records (Play; after a lock loss the decoder empties
    // them itself when it starts over), the tree and its snapshots, grid
    // rows, the guide, the PCR chart run and the indicator lists. Play also
    // brings back the Tables view. No decoder may run during a Play reset.
    void reset(Reset why);

    // The decoder's notification for a packet of `pid` (main thread, the
    // decoder waiting): the open view updates and the PMTs' PCR and private
    // PIDs are noted, whichever view is open.
    void tree_update(uint16_t pid);

    // Facts for the views beside the tree.
    std::vector<uint16_t> pcr_pids() const { return tables_.pcr_pid_list.pids(); }
    const std::string& network_name() { return tables_view_.dissect().network_name; }

  private:
    AnalysisState state_;
    TablesContext tables_;
    DvbTextState dvb_text_;
    EpgStore epg_;
    TablesView tables_view_;
    AnalysisPcrFeed pcr_feed_;
    EtrListModel etr_model_;
};

}  // namespace zentrio
