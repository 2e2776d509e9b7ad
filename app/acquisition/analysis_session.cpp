#include "app/acquisition/analysis_session.h"

#include "analysis/store/analyse_packet.h"
#include "present/text/dvb_text.h"

namespace zentrio {

AnalysisSession::AnalysisSession(Clock& clock, SessionOptions options)
    : state_(clock, options.store_size),
      tables_(state_),
      tables_view_(tables_, epg_, options.periodic_ms),
      pcr_feed_(state_.pcr_queue, state_.pcr_chart) {
    // Service and provider names are decoded with the session's text state.
    tables_.decode_text = [this](const uint8_t* bytes, size_t length) {
        return DecodeDvbText(bytes, length, true, dvb_text_);
    };
}

void AnalysisSession::reset(Reset why) {
    if (why == Reset::Play) {
        tables_view_.StartAcquisition([this] {
            tables_free(tables_);
            tables_init(tables_);
        });
    } else {
        tables_view_.LockLost();
    }
    clear_analysis_state(state_);
    reset_table_lists(tables_);
    epg_.clear();
    pcr_feed_.select_pid(0);
    etr_model_.reset_etr_lists(true, state_.etr_counters);
    etr_model_.etr_display_enabled = false;
}

void AnalysisSession::tree_update(uint16_t pid) {
    tables_view_.HandleTablePid(pid);
    // The PCR list is needed in every view; only the Tables view dissects PMTs.
    if (const auto programs = tables_.programs.load())
        for (const ProgramTables& p : programs->programs)
            if (p.pmt) note_pmt_pids(tables_, *p.pmt);
}

}  // namespace zentrio
