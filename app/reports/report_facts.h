#pragma once
// What a measurement report shows, as plain facts: the variables of its
// texts, its tables, its datasets (rows that flow over pages) and its
// pictures as chart data. Filled from the window or from a headless run;
// the renderer lays them out by the report's templates.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zentrio::report {

enum class SeriesStyle { Line, Points, Bars, Area };

struct ChartSeries {
    std::string name;
    uint32_t rgb = 0x000000;
    SeriesStyle style = SeriesStyle::Line;
    bool in_legend = true;
    // False for drawing aids (grid lines): a chart with only those has no data.
    bool data = true;
    std::vector<std::pair<double, double>> points;  // x, y
};

struct ChartFacts {
    std::string title;
    std::string x_title, y_title;
    std::vector<ChartSeries> series;
    // Unset: fitted to the points.
    std::optional<double> x_min, x_max, y_min, y_max;
    // x in seconds of the day: labels "hh:mm:ss".
    bool x_time_of_day = false;
    // Equal scales on both axes (the constellation).
    bool square = false;
    bool legend = false;
};

struct PieSlice {
    std::string label;
    double value = 0;
};

struct PieFacts {
    std::string title;
    std::vector<PieSlice> slices;
};

// One LED bar meter of the " Indicators " box.
struct MeterFacts {
    std::string name;
    double min = 0, max = 100;
    std::optional<double> value;  // unset: at rest
    std::string text;
};

using Rows = std::vector<std::vector<std::string>>;

struct ReportFacts {
    // "[name]" in a template's texts; unknown names stay as written.
    std::map<std::string, std::string> variables;
    // Sections that have data; a page whose section is absent is left out.
    std::map<std::string, bool> sections;
    // Fixed tables (cells by row and column, header rows come from the
    // template) and datasets that flow over pages.
    std::map<std::string, Rows> tables;
    std::map<std::string, Rows> datasets;
    std::map<std::string, ChartFacts> charts;
    std::map<std::string, PieFacts> pies;
    std::vector<MeterFacts> meters;

    bool has(const std::string& section) const {
        const auto it = sections.find(section);
        return it != sections.end() && it->second;
    }
};

// The section names templates refer to.
inline constexpr const char* kSectionRf = "rf";
inline constexpr const char* kSectionT2 = "t2";
inline constexpr const char* kSectionBitrate = "bitrate";
inline constexpr const char* kSectionService = "service";
inline constexpr const char* kSectionPcr = "pcr";
inline constexpr const char* kSectionEtr = "etr";

}  // namespace zentrio::report
