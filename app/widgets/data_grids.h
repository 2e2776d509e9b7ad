#pragma once
// The services grid of the "Service" page and the PID grid of the "Bitrate"
// page: rows come from the Services and PIDs views' builders.
#include <QTableWidget>
#include <string>
#include <utility>
#include <vector>

#include "present/tree/services_view.h"

namespace zentrio {

// The empty form: no data row yet, one blank row under the header.
void ResetDataGrid(QTableWidget* grid);
// Whether the grid holds a data row yet.
bool GridHasData(const QTableWidget* grid);

// New services: a row each, then sorted by "Name" and numbered 1, 2, 3 ...
void AddServicesRows(QTableWidget* grid, const std::vector<GridRow>& rows);
// New PIDs: a row each, then sorted by "PID".
void AddPidRows(QTableWidget* grid, const std::vector<GridRow>& rows);
// Fresh "Bitrate" texts of existing PID rows, by their "PID" cell.
void UpdatePidRates(QTableWidget* grid,
                    const std::vector<std::pair<std::string, std::string>>& rates);

}  // namespace zentrio
