#pragma once
#include <shared_mutex>

#include "analysis/store/analysis_state.h"
#include "analysis/store/store_cursor.h"

namespace zentrio {

// The reader's analysis of the packet just taken into `cursor`; advances
// the cursor when done.
void analyse_packet(AnalysisState& state, StoreCursor& cursor);
// The same for a packet whose own arrival tick is known (the live reader
// times each packet within its transfer): no burst is taken off its gaps.
void analyse_packet(AnalysisState& state, StoreCursor& cursor, uint32_t arrival_tick);
// store_lock held shared across a batch of packets, not taken per packet.
using RecordsLock = std::shared_lock<std::shared_mutex>;
// The first form for a caller that holds `records` (store_lock, shared)
// across many packets; it may be let go of and taken again meanwhile.
void analyse_packet(AnalysisState& state, StoreCursor& cursor, RecordsLock& records);

// Called by Play and on front-end lock loss: forgets every PID and program
// record and the analysed byte count. Views clear their own parts.
void clear_analysis_state(AnalysisState& state);

}  // namespace zentrio
