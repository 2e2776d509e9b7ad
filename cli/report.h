#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace zentrio::cli {

class AnalysisRun;

// The report as JSON (field order is part of the documented format).
nlohmann::ordered_json build_report(AnalysisRun& run);
// The same facts as text for a terminal.
std::string format_text_report(const nlohmann::ordered_json& report);

}  // namespace zentrio::cli
