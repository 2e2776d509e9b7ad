#pragma once
// `--report FILE.pdf`: the window's measurement report from a headless run,
// with the sections that have data. The sampler follows the run to draw
// the bitrate and PCR charts the window would have shown.
#include <string>
#include <vector>

#include "analysis/rates/pcr_queue.h"
#include "cli/analysis_run.h"

namespace zentrio::cli {

class ReportSampler {
  public:
    // After each transfer: a bitrate point every half second of the run's
    // clock; the PCR samples of the first PCR PID (or of the PID the run
    // already collects).
    void sample(AnalysisRun& run);

    struct BitratePoint {
        double seconds, overall_mbit, net_mbit;
    };
    const std::vector<BitratePoint>& bitrate() const { return bitrate_; }
    const std::vector<pcr_data>& pcr() const { return pcr_; }

  private:
    std::vector<BitratePoint> bitrate_;
    std::vector<pcr_data> pcr_;
    int64_t origin_ms_ = -1;
    int64_t last_ms_ = 0;
};

// Writes the report; false with a message when the file cannot be.
bool write_pdf_report(AnalysisRun& run, const ReportSampler& sampler, const std::string& path,
                      const std::string& started, const std::string& ended, std::string* error);

}  // namespace zentrio::cli
