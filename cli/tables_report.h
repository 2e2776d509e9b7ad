#pragma once
// The services and decoded tables of a run, as JSON for the report.
#include <nlohmann/json.hpp>

#include "analysis/store/analysis_state.h"
#include "analysis/tables/tables_context.h"
#include "cli/table_watch.h"

namespace zentrio::cli {

// The programs of program_list, then those of the PAT that have neither a
// decoded PMT nor an SDT entry.
nlohmann::ordered_json services_json(AnalysisState& state, TablesContext& ctx);
nlohmann::ordered_json tables_json(TablesContext& ctx, const TableWatch& watch);

// "2019-01-22 12:52:09" from a 40-bit UTC_time (MJD + BCD); "" when unset.
std::string utc_time_text(uint64_t utc_time);
// "+01:00" / "-03:30" from a 16-bit BCD hhmm offset and its polarity.
std::string offset_text(uint16_t bcd_hhmm, bool negative);

}  // namespace zentrio::cli
