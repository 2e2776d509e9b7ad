/*
 * Builds the text lines a run writes to its log. A configuration start is framed by blank lines
 * around a timestamped start line and a parameters line, and the end of analysis gets the same
 * framing.
 */
#include "app/acquisition/run_log_lines.h"

namespace zentrio {

std::string configuration_band_caption(const std::string& band) {
    const size_t at = band.find("MHz");
    // "8 MHz" gives the bandwidth caption. A band with no "MHz", or with "MHz" at index 0, gives
    // the symbol-rate caption.
    return at != std::string::npos && at > 0 ? ", Bandwidth: " : ", Symbol Rate: ";
}

std::vector<std::string> configuration_start_lines(const std::string& now_text,
                                                   const std::string& name,
                                                   const std::string& standard,
                                                   const std::string& frequency,
                                                   const std::string& band) {
    return {"", now_text + " Starting configuration: " + name,
            "Standard: " + standard + ", Frequency: " + frequency +
                configuration_band_caption(band) + band,
            ""};
}

std::vector<std::string> end_of_analysis_lines(const std::string& now_text) {
    return {"", now_text + " End of analysis.", ""};
}

}  // namespace zentrio
