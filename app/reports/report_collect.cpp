/*
 * Fills ReportFacts from the run's records without drawing anything. add_rf_section builds the RF
 * parameter, echo and statistics tables, the indicator meters, the constellation, echo and
 * spectrum charts, and the DVB-T2 tables when the display has them. add_etr_section flattens the
 * TR 101 290 counters into one dataset of list headers and indented rows. add_stream_tables fills
 * the bitrate, service and PCR datasets and the services pie, but only those the caller left
 * empty, and it reads the program list under a shared lock on the analysis store. Each of these
 * functions sets the sections it covers, so the renderer knows which template pages to keep.
 */
#include "app/reports/report_collect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <shared_mutex>

#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/rf/constellation_geometry.h"
#include "present/tree/services_view.h"
#include "present/tree/text_tree.h"

namespace zentrio::report {

namespace {

namespace sc = frontend::standard;

// The parameters table ends where the lock and error rows begin.
constexpr std::string_view kFirstStatusRow = "Demod Lock";
// The parameters table takes at most this many rows, even when the status rows come later.
constexpr size_t kRfTableRows = 10;

constexpr uint32_t kPrintBlack = 0x000000;
constexpr uint32_t kPrintSilver = 0xC0C0C0;
constexpr uint32_t kGridGrey = 0xB0B0B0;
// A thin line in silver fades on paper: the equalizer goes darker.
constexpr uint32_t kPrintGrey = 0x606060;

// Statistics columns of the report, in its order, with their cell form.
struct StatisticColumn {
    frontend::RfQuantity quantity;
    bool ratio;
};
// Columns of the error table, left to right. Columns with ratio set are printed in scientific
// form, the others as levels.
constexpr StatisticColumn kStatisticColumns[] = {
    {frontend::RfQuantity::Rssi, false}, {frontend::RfQuantity::CN, false},
    {frontend::RfQuantity::Mer, false},  {frontend::RfQuantity::Cber, true},
    {frontend::RfQuantity::Ber, true},   {frontend::RfQuantity::Per, true}};

// Strips blanks and tabs at both ends, so a value made only of blanks becomes empty.
std::string trimmed(std::string s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Returns the trimmed value of the first parameter row whose label matches exactly, or an empty
// string when no row matches.
std::string field(const frontend::RfFacts& f, std::string_view label) {
    for (const frontend::ParamRow& r : f.parameters)
        if (r.label == label) return trimmed(r.value);
    return {};
}

// Builds the constellation with fixed, symmetric bounds of ±kIqAxisLimit on both axes and equal
// scales.
ChartFacts constellation_chart(const frontend::RfDisplay& d) {
    ChartFacts c;
    c.square = true;
    c.x_min = c.y_min = -frontend::kIqAxisLimit;
    c.x_max = c.y_max = frontend::kIqAxisLimit;
    const frontend::ConstellationView& v = d.constellation();
    const frontend::ConstellationGeometry& g = v.geometry();
    // The grid behind the points, each value a pair of lines on each axis.
    for (int value : g.grid) {
        // Each grid value gives four lines, vertical and horizontal at +value and at -value. A
        // grid of {2} draws x = ±2 and y = ±2 across the whole range. The lines are series with
        // in_legend and data both false, so grid alone does not count as data.
        for (int sign : {-1, 1}) {
            const double at = sign * value;
            const double lim = frontend::kIqAxisLimit;
            c.series.push_back(
                {"", kGridGrey, SeriesStyle::Line, false, false, {{at, -lim}, {at, lim}}});
            c.series.push_back(
                {"", kGridGrey, SeriesStyle::Line, false, false, {{-lim, at}, {lim, at}}});
        }
    }
    // The IQ cloud is kept out of the legend but marked as data.
    ChartSeries points{"IQ", kPrintBlack, SeriesStyle::Points, false, true, {}};
    for (const frontend::IqPoint& p : v.points()) points.points.emplace_back(p.i, p.q);
    c.series.push_back(std::move(points));
    return c;
}

ChartFacts echoes_chart(const frontend::RfFacts& f) {
    ChartFacts c;
    const frontend::EchoPageSetup& page = f.echo_page;
    c.x_title = page.bottom.title;
    c.y_title = page.left.title;
    // Manual left-axis bounds are copied, while automatic ones stay unset for fitting.
    if (!page.left.automatic) {
        c.y_min = page.left.min;
        c.y_max = page.left.max;
    }
    ChartSeries s;
    if (f.echoes.equalizer) {
        s = {"Equalizer", kPrintGrey, SeriesStyle::Line, false, true, {}};
        for (const frontend::ChartPoint& p : f.echoes.line) s.points.emplace_back(p.x, p.y);
        // The x bounds are taken only when the page's bottom axis is manual and its range is
        // non-empty.
        if (!page.bottom.automatic && page.bottom.max > page.bottom.min) {
            c.x_min = page.bottom.min;
            c.x_max = page.bottom.max;
        }
    } else {
        s = {"Echoes", kPrintSilver, SeriesStyle::Bars, false, true, {}};
        for (const frontend::ChartPoint& p : f.echoes.bars) s.points.emplace_back(p.x, p.y);
        // Bars always rise from zero, whatever the left axis was set to above.
        c.y_min = 0;
    }
    c.series.push_back(std::move(s));
    return c;
}

ChartFacts spectrum_chart(const frontend::RfFacts& f) {
    ChartFacts c;
    const frontend::SpectrumDrawing& d = f.spectrum;
    c.x_title = d.bottom.title.empty() ? "Frequency (MHz)" : d.bottom.title;
    c.y_title = d.left.title;
    // The bottom range is taken whenever it is non-empty, manual or not, while the y range also
    // needs the left axis to be manual.
    if (d.bottom.max > d.bottom.min) {
        c.x_min = d.bottom.min;
        c.x_max = d.bottom.max;
    }
    if (!d.left.automatic && d.left.max > d.left.min) {
        c.y_min = d.left.min;
        c.y_max = d.left.max;
    }
    ChartSeries s{"Spectrum", kPrintSilver, SeriesStyle::Area, false, true, {}};
    for (const frontend::ChartPoint& p : d.points) s.points.emplace_back(p.x, p.y);
    c.series.push_back(std::move(s));
    return c;
}

// The format must read the value twice. For example, 256 with "0x%X (%u) " gives "0x100 (256) ".
// Text longer than 31 characters is cut off by snprintf.
std::string hex_dec(unsigned value, const char* hex_format) {
    char text[32];
    std::snprintf(text, sizeof text, hex_format, value, value);
    return text;
}

}  // namespace

std::string level_cell(double value) {
    char raw[64];
    std::snprintf(raw, sizeof raw, "%.2f", std::fabs(value));
    std::string digits(raw);
    const size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot);
    for (int i = int(whole.size()) - 3; i > 0; i -= 3) whole.insert(size_t(i), ",");
    return (value < 0 && std::fabs(value) >= 0.005 ? "-" : "") + whole + digits.substr(dot);
}

// Only an exact zero gets the floor text, while any other value prints in the form 0.0000123 →
// "1.23E-05".
std::string ratio_cell(double value) {
    if (value == 0) return "< 1.0E-08";
    char text[32];
    std::snprintf(text, sizeof text, "%.2E", value);
    return text;
}

void add_rf_section(const frontend::RfDisplay& display, ReportFacts& facts) {
    const frontend::RfFacts& f = display.facts();
    // The RF section is marked even when the display has no parameters.
    facts.sections[kSectionRf] = true;
    facts.variables["standard"] = field(f, "Standard");
    facts.variables["constellation"] = field(f, "Constellation");
    // The echo page caption titles the chart section, and "Echoes" is used when the caption is
    // empty.
    facts.variables["sec_chart"] = f.echo_page.caption.empty() ? "Echoes" : f.echo_page.caption;

    Rows rf;
    for (const frontend::ParamRow& r : f.parameters) {
        // Copying stops at the first status row or at the row limit, whichever comes first.
        if (r.label == kFirstStatusRow || rf.size() == kRfTableRows) break;
        rf.push_back({r.label, trimmed(r.value)});
    }
    facts.tables["RFTableObj"] = std::move(rf);

    // The echo cells only where the front end measures echoes.
    if (f.standard == sc::kDvbT || f.standard == sc::kDvbT2) {
        // Two rows, each with its label cell first and then one column per echo cell.
        Rows echo{{"Location"}, {"Amplitude"}};
        for (const frontend::EchoCell& cell : f.echoes.cells) {
            echo[0].push_back(cell.location);
            echo[1].push_back(cell.amplitude);
        }
        facts.tables["EchoesTableObj"] = std::move(echo);
    }

    // One row each for Min, Average and Max, and one column per entry of kStatisticColumns. A
    // statistic with no data shows kNoValue in all three rows.
    Rows errors{{"Min"}, {"Average"}, {"Max"}};
    const frontend::RfStatistics& st = display.statistics();
    for (const StatisticColumn& col : kStatisticColumns) {
        const frontend::RfStatistic& s = st[col.quantity];
        const double values[] = {s.min, s.average(), s.max};
        for (size_t r = 0; r < 3; ++r) {
            if (!s.available())
                errors[r].emplace_back(frontend::kNoValue);
            else
                errors[r].push_back(col.ratio ? ratio_cell(values[r]) : level_cell(values[r]));
        }
    }
    facts.tables["ErrorTableObj"] = std::move(errors);

    // Cleared first so that a second call replaces the meters instead of adding to them.
    facts.meters.clear();
    for (size_t k = 0; k < frontend::kIndicators; ++k) {
        const frontend::IndicatorSpec& spec = frontend::kIndicatorSpecs[k];
        MeterFacts m{std::string(spec.name), spec.min, spec.max, std::nullopt, ""};
        // An indicator with no reading keeps value unset and empty text, so its meter is drawn at
        // rest.
        if (const auto& v = f.indicators[k]) {
            m.value = v->value;
            m.text = v->text;
        }
        facts.meters.push_back(std::move(m));
    }

    facts.charts["ConstellationPic"] = constellation_chart(display);
    facts.charts["EchoesPic"] = echoes_chart(f);
    facts.charts["FFTPic"] = spectrum_chart(f);

    if (f.t2) {
        facts.sections[kSectionT2] = true;
        // The status and FEF tables are each a single row holding one trimmed cell per entry.
        Rows status(1), fef(1);
        for (const std::string& s : f.t2_status) status[0].push_back(trimmed(s));
        for (const std::string& s : f.t2_fef) fef[0].push_back(trimmed(s));
        facts.tables["T2StatusTableObj"] = std::move(status);
        facts.tables["T2FEFTableObj"] = std::move(fef);
        Rows plps;
        for (const auto& row : f.plp_rows) {
            std::vector<std::string> cells;
            for (const std::string& c : row) cells.push_back(trimmed(c));
            plps.push_back(std::move(cells));
        }
        // The PLP rows flow over pages as a dataset, trimmed cell by cell.
        facts.datasets["T2"] = std::move(plps);
    }
}

void add_etr_section(const EtrCounters& counters, ReportFacts& facts) {
    facts.sections[kSectionEtr] = true;
    Rows rows;
    // Each list gives a header row with its total, followed by its rows indented by four spaces.
    // The renderer can bold rows without that indent as headings.
    for (const EtrList& list : kEtrLists) {
        rows.push_back({std::string(list.header), std::to_string(counters.list_sum(list))});
        for (size_t i = 0; i < list.rows; ++i) {
            // The list's rows are taken as consecutive Etr values starting at list.first.
            const Etr e = static_cast<Etr>(static_cast<size_t>(list.first) + i);
            rows.push_back(
                {"    " + std::string(etr_row_text(e)), std::to_string(counters.get(e))});
        }
    }
    facts.datasets["Etr"] = std::move(rows);
}

std::vector<std::string> pcr_table_row(const std::string& list_row) {
    const size_t dash = list_row.find('-');
    if (dash == std::string::npos) return {"", ""};
    // The cut is clamped, so a row ending in "-" gives an empty rest instead of going out of
    // range. With "0x100 (256) - service 0x1 (1)", the dash is at 12, the rest is "service 0x1
    // (1)", and the cells are "0x100 (256) " and "0x1 (1)".
    std::string rest = list_row.substr(std::min(list_row.size(), dash + 2));
    const size_t zero = rest.find('0');
    return {list_row.substr(0, dash), zero == std::string::npos ? "" : rest.substr(zero)};
}

void add_stream_tables(TablesContext& tables, const StreamPidsFn& stream_pids, ReportFacts& facts) {
    AnalysisState& s = tables.state;
    // operator[] creates an empty entry when the name is missing, so a missing dataset is treated
    // like an empty one.
    if (facts.datasets["Bitrate"].empty()) {
        // The PIDs view's rows, built afresh into a tree of their own.
        TextTree scratch;
        PidsViewState pids;
        BuildPidsView(scratch, tables, pids);
        // The rows are sorted by their first cell as plain strings, not as numbers.
        Rows rows(pids.new_rows.begin(), pids.new_rows.end());
        std::sort(rows.begin(), rows.end(),
                  [](const auto& a, const auto& b) { return a[0] < b[0]; });
        facts.datasets["Bitrate"] = std::move(rows);
    }
    // Computed once and used both for the service rate column and for the pie.
    const std::vector<ServiceSlice> slices = service_slices(s, stream_pids);
    // Service rows are built only once both the PAT and the SDT have loaded.
    if (facts.datasets["Service"].empty() && tables.pat.load() && tables.sdt.load()) {
        Rows rows;
        std::shared_lock lock(s.store_lock);
        for (const auto& p : s.program_list) {
            GridRow row = ServicesGridRow(*p);
            // Rows are renumbered from 1 in program-list order.
            row[0] = std::to_string(rows.size() + 1);
            for (const ServiceSlice& slice : slices)
                if (slice.program_number == p->program_number) row[6] = slice.rate_text;
            rows.push_back(std::move(row));
        }
        facts.datasets["Service"] = std::move(rows);
    }
    if (!facts.pies.contains("ServicePic")) {
        PieFacts pie;
        for (const ServiceSlice& slice : slices)
            if (slice.rate > 0) pie.slices.push_back({slice.label, slice.rate});
        facts.pies["ServicePic"] = std::move(pie);
    }
    if (facts.datasets["PCR"].empty()) {
        Rows rows;
        std::shared_lock lock(s.store_lock);
        for (uint16_t pid : tables.pcr_pid_list.pids()) {
            const std::string services = ServicesOfPid(s.program_list, pid, false);
            rows.push_back(
                {hex_dec(pid, "0x%X (%u) "), services.empty() ? std::string() : services});
        }
        facts.datasets["PCR"] = std::move(rows);
    }
    // These three sections are marked even when their datasets came out empty.
    facts.sections[kSectionBitrate] = true;
    facts.sections[kSectionService] = true;
    facts.sections[kSectionPcr] = true;
}

}  // namespace zentrio::report
