#pragma once
// What the chart feeder computes for each chart group, without any drawing:
// the views turn these values into points and labels.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/charts/pcr_feed.h"
#include "analysis/store/analysis_state.h"

namespace zentrio {

// The three chart groups, refreshed in turn.
enum class ChartPhase : uint8_t { Bitrate = 1, Services = 2, Pcr = 3 };
ChartPhase next_phase(int phase_counter);

// Line colours (0xRRGGBB) of the per-PID bitrate series, by series index.
inline constexpr std::array<uint32_t, 13> kBitrateSeriesColours{
    0xFF0000, 0x800080, 0x000000, 0x00FF00, 0x800000, 0x000080, 0xFFFF00,
    0xFF00FF, 0x008080, 0x808000, 0xC0DCC0, 0x00FFFF, 0xFFFFFF};
// Colour for a series index; indexes past the list wrap round.
uint32_t bitrate_series_colour(size_t index);

// Bitrate chart: the window shown is one minute; once the newest point is
// more than 59.5 s past its start, the window moves with the clock so that
// it ends half a second after the newest point.
inline constexpr double kBitrateWindowS = 59.5;
// The left axis switches to automatic scaling every ten points.
bool bitrate_autoscale_due(size_t points);

struct BitrateValues {
    double overall_mbit = 0;
    double net_mbit = 0;
};
BitrateValues bitrate_values(const MeasuredValues& v);

// The PID of a per-PID series: the number after the title's first "(".
std::optional<uint16_t> series_pid(std::string_view title);
// Rate of that PID in Mbit/s when its record spans some time.
std::optional<double> pid_series_mbit(AnalysisState& state, uint16_t pid);

// Services pie. The elementary streams of a program come from the table
// decoder, handed in by the program.
using StreamPidsFn = std::function<std::vector<uint16_t>(const s_program_list&)>;

struct ServiceSlice {
    uint16_t program_number = 0;
    std::string label;      // service name (or number) + rate text
    std::string rate_text;  // the rate alone, for the services grid
    double rate = 0;        // bit/s
};
// " (%u) - %.2f Mbit/s" / kbit/s / bit/s by size.
std::string service_rate_suffix(uint16_t program_number, double rate);
// The rate part of a suffix: everything after its first "-" and the blank.
std::string rate_part(std::string_view suffix);
std::vector<ServiceSlice> service_slices(AnalysisState& state, const StreamPidsFn& stream_pids);
// Whether a services grid "ID" cell ("0x0001 (1)") belongs to a program.
bool id_cell_matches(std::string_view cell, uint16_t program_number);

// PCR charts: at most 20 samples per refresh, and only once more than 20
// are waiting.
inline constexpr size_t kPcrBatch = 20;
inline constexpr double kPcrTopWindowMs = 1000;
inline constexpr double kPcrTopScrollMs = 50;
inline constexpr double kPcrAccWindowS = 20;
inline constexpr double kPcrAccScrollS = 1;
inline constexpr double kPcrRepWindowS = 10;
inline constexpr double kPcrRepScrollS = 1;
inline constexpr double kHourMs = 3'600'000;

struct PcrPoint {
    double x_ms;   // since the run's first sample
    double value;  // accuracy in ns, or repetition in ms
};

struct PcrBatch {
    bool new_run = false;
    std::vector<PcrPoint> accuracy;    // for the top and lower-left charts
    std::vector<PcrPoint> repetition;  // for the lower-right chart
    int32_t rep_min = 0;
    int32_t rep_max = 0;
};

// Run values of the PCR charts, kept between refreshes.
class PcrChartRun {
  public:
    // Empty when too few samples wait; otherwise takes up to 20 of them.
    std::optional<PcrBatch> refresh(PcrFeed& feed);
    int32_t rep_min() const { return rep_min_; }
    int32_t rep_max() const { return rep_max_; }

  private:
    double origin_ms_ = 0;
    double previous_ms_ = 0;
    int32_t rep_min_ = 0;
    int32_t rep_max_ = 0;
};

// Millisecond part of the step between two sample times; the PCR time
// wraps every hour, so a backward step is taken across the wrap.
int32_t pcr_repetition_ms(double previous_ms, double now_ms);
// Elapsed time since the run's origin, across the hour wrap.
double pcr_elapsed_ms(double origin_ms, double now_ms);

std::string pcr_top_title(uint16_t pid);
std::string pcr_accuracy_title(int32_t min_ns, int32_t max_ns);
std::string pcr_repetition_title(int32_t min_ms, int32_t max_ms);

}  // namespace zentrio
