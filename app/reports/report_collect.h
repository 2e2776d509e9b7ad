#pragma once
// Fills a report's facts from the program's records: the RF display of the
// run, the TR 101 290 counters, the PID and program lists. Shared by the
// window and the headless analyser; no drawing here.
#include <string>

#include "analysis/charts/chart_feeder.h"
#include "analysis/etr/etr_counters.h"
#include "analysis/tables/tables_context.h"
#include "app/reports/report_facts.h"
#include "frontend/rf/rf_display.h"

namespace zentrio::report {

// RSSI, C/N and MER: two decimals with thousands separators.
std::string level_cell(double value);
// CBER, BER and PER: "1.23E-05"; exactly 0 reads "< 1.0E-08".
std::string ratio_cell(double value);

// The RF pages (and the DVB-T2 page when the display shows DVB-T2): the
// parameters table, the echo cells, the statistics, the meters and the
// three views as chart data.
void add_rf_section(const frontend::RfDisplay& display, ReportFacts& facts);

// TR 101 290 counts, list by list, with the run's time span in variables
// "start", "end" and "span" (texts the caller formats).
void add_etr_section(const EtrCounters& counters, ReportFacts& facts);

// The "Bitrate" and "Service" datasets and the PCR PID table from the
// program's lists, the services pie from their rates. Rows of a dataset the
// caller already filled (the window's grids) are kept.
void add_stream_tables(TablesContext& tables, const StreamPidsFn& stream_pids, ReportFacts& facts);

// "0x%X (%u)" cells of a PCR PID list row "0x100 (256) - service 0x1 (1)":
// the part before the first "-" and, after the "-" and its blank, the text
// from the first "0" on. A row without "-" gives two empty cells.
std::vector<std::string> pcr_table_row(const std::string& list_row);

}  // namespace zentrio::report
