#pragma once
// The Services and PIDs views, built into the text tree from the shared
// program and PID lists (read while the decoder waits in its notification).
// The grids beside them belong to the window: the builders report which
// services and PIDs are new so the window can add their rows.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/tables/tables_context.h"
#include "present/tree/text_tree.h"

namespace zentrio {

// "%.2f Mbit/s", "%.2f kbit/s" or "%.2f bit/s" (single precision).
std::string BitrateText(double bps);
// running_status of a service's state byte (above 11: "future use").
std::string RunningStatusText(uint8_t ca_byte);

// The service(s) using `pid`, "0x%X (%u)" joined with ", "; empty if none.
std::string ServicesOfPid(const ProgramList& programs, uint16_t pid, bool pmt_mode);
// The same services' ids, in that order.
std::vector<uint16_t> ServiceIdsOfPid(const ProgramList& programs, uint16_t pid, bool pmt_mode);
// 1 television, 2 radio, 3 data, 0 otherwise or unknown.
int ServiceKind(const ProgramList& programs, uint16_t service_id);
// Image index of a node of the Services view (-1: none).
int ServicesImageIndex(const ProgramList& programs, const TreeNode* node);

// One row of the services or PIDs grid, cells in column order.
using GridRow = std::vector<std::string>;

// Services grid: "№" (numbered by the grid after sorting), "Name", "ID",
// "Type", "Provider", "Scrambled", "Bitrate" (filled by the chart feeder).
GridRow ServicesGridRow(const s_program_list& p);

struct ServicesViewState {
    std::set<uint16_t> rows;        // services that have a grid row
    std::vector<GridRow> new_rows;  // waiting for the window to add them
};
// How long the first PIDs build waits for a PMT the PAT announces but the
// stream does not carry: past this the PIDs show without it.
inline constexpr uint32_t kPmtWaitMs = 3000;

struct PidsViewState {
    bool pmts_complete = false;
    std::optional<uint32_t> pmt_wait_from;  // tick of the first build that waited
    std::set<uint16_t> rows;                // PIDs that have a grid row
    // PIDs grid: "PID", "Service", "Bitrate", "Scrambled", "PCR", "Type".
    std::vector<GridRow> new_rows;  // waiting for the window to add them
    // Bitrate texts of rows added earlier, by their "PID" cell.
    std::vector<std::pair<std::string, std::string>> rates;
    // The services of each PCR PID with a row, as ServicesOfPid gives them.
    std::map<uint16_t, std::string> pcr_services;
};

// Both run only when their tables allow (see the .cpp); they return the
// services or PIDs that got a row now.
std::vector<uint16_t> BuildServicesView(TextTree& tree, TablesContext& tables,
                                        ServicesViewState& state);
std::vector<uint16_t> BuildPidsView(TextTree& tree, TablesContext& tables, PidsViewState& state);

}  // namespace zentrio
