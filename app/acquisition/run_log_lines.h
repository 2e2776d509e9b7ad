#pragma once
// Texts of the run log: the configuration start lines and the stop line.
#include <string>
#include <vector>

namespace zentrio {

// ", Bandwidth: " when band holds "MHz" after its first character,
// otherwise ", Symbol Rate: ".
std::string configuration_band_caption(const std::string& band);
// The empty line, the start line, the parameters line and the empty line.
std::vector<std::string> configuration_start_lines(const std::string& now_text,
                                                   const std::string& name,
                                                   const std::string& standard,
                                                   const std::string& frequency,
                                                   const std::string& band);
std::vector<std::string> end_of_analysis_lines(const std::string& now_text);

}  // namespace zentrio
