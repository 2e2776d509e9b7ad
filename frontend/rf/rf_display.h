#pragma once
// The RF displays without widgets: what the " Indicators ", " DVB
// parameters ", T2 and PLP boxes and the three views show, kept as facts
// that the window draws and the report reads, and the statistics of the
// run. Fed by the RF thread's refresh on the main thread; the samples are
// taken from the thread's queues at each refresh.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/rf/constellation_view.h"
#include "frontend/rf/echo_view.h"
#include "frontend/rf/rf_reads.h"
#include "frontend/rf/rf_shared.h"
#include "frontend/rf/rf_statistics.h"
#include "frontend/rf/rf_texts.h"
#include "frontend/rf/spectrum_view.h"

namespace zentrio::frontend {

struct RfFacts {
    int standard = -1;
    bool t2 = false;  // the DVB-T2 boxes apply
    bool locked = false;
    // " DVB parameters ": the visible rows, top to bottom.
    std::vector<ParamRow> parameters;
    std::string wrong_packets{kNoValue};
    // " Indicators ": nullopt rests the meter at its minimum.
    std::array<std::optional<IndicatorValue>, kIndicators> indicators{};
    std::array<std::string, 9> t2_status;
    std::array<std::string, 4> t2_fef;
    int plp_count = 0;
    std::vector<std::array<std::string, 15>> plp_rows;
    std::vector<PlpRead> plps;  // the reads behind the rows
    // The views.
    EchoPageSetup echo_page;
    EchoDrawing echoes;
    SpectrumDrawing spectrum;
    bool buffering = false;  // "Buffering..." over the spectrum
    bool iq_available = true;
    // Change counters: a view redraws when its counter moved.
    uint64_t constellation_serial = 0, echoes_serial = 0, spectrum_serial = 0;
};

class RfDisplay {
  public:
    explicit RfDisplay(RfShared& shared);

    // PLAY: the echo page for the standard, the rows arranged, the
    // statistics cleared.
    void prepare(int standard, bool configuration_active);
    // Reset of the views: constellation grid and levels, empty echo cells.
    void reset_views(const FrontEndStatus& status, bool configuration_active);
    // One refresh of everything from the reads of the RF thread.
    void refresh(const RfReads& reads, const TunedLnb& lnb, bool relayout);
    // Lock lost: meters at rest, "---", "Unlock", CBER "-----".
    void idle();
    void show_buffering();
    void clear_statistics() { statistics_.clear(); }

    const RfFacts& facts() const { return facts_; }
    const RfStatistics& statistics() const { return statistics_; }
    const ConstellationView& constellation() const { return constellation_; }
    // The constellation's new points, once: true when the chart should
    // draw points() again.
    bool take_constellation() { return constellation_.take_new(); }
    std::optional<double> computed_mer() const;
    // The MER the indicator shows (driver's or computed); nullopt before any.
    std::optional<double> shown_mer() const { return shown_mer_; }

  private:
    void pull_samples();
    void arrange(int standard);

    RfShared& shared_;
    RfFacts facts_;
    RfStatistics statistics_;
    ConstellationView constellation_;
    std::optional<double> shown_mer_;
    FrontEndStatus last_status_;
};

}  // namespace zentrio::frontend
