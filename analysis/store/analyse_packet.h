#pragma once
#include "analysis/store/analysis_state.h"
#include "analysis/store/store_cursor.h"

namespace zentrio {

// The reader's analysis of the packet just taken into `cursor`; advances
// the cursor when done.
void analyse_packet(AnalysisState& state, StoreCursor& cursor);

// Called by Play and on front-end lock loss: forgets every PID and program
// record and the analysed byte count. Views clear their own parts.
void clear_analysis_state(AnalysisState& state);

}  // namespace zentrio
