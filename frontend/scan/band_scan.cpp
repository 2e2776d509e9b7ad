/*
 * Turns the scan form's text into a seek setup, runs the driver's channel seek and words its
 * results for display. scan_form gives a standard's default values and which fields show.
 * scan_setup checks the typed values and converts them to driver units. run_band_scan drives one
 * seek from init through repeated next calls to end. ScanThread runs that seek on its own thread
 * and posts each step, each found channel and the final outcome through its post function; abort
 * may be called from another thread to stop it.
 */
#include "frontend/scan/band_scan.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <span>

#include "frontend/configurations/tuning.h"
#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

namespace sc = standard;

constexpr int kMhz = 1'000'000;
constexpr int kKhz = 1000;
constexpr int kFixedStepHz = 8'000'000;
constexpr int kFixedBandwidthHz = 8'000'000;
constexpr int kCableCentreHz = 500'000;
constexpr std::array<std::string_view, 3> kTerBandwidths = {"6 MHz", "7 MHz", "8 MHz"};
constexpr std::array<std::string_view, 5> kT2Bandwidths = {"1.7 MHz", "5 MHz", "6 MHz", "7 MHz",
                                                           "8 MHz"};
constexpr int kTerBandwidthHz[] = {6'000'000, 7'000'000, 8'000'000};
constexpr int kT2BandwidthHz[] = {1'700'000, 5'000'000, 6'000'000, 7'000'000, 8'000'000};

// Returns -1 for an index outside kStandardChoices, which scan_setup reports as an unknown
// standard.
int standard_of(int index) {
    if (index < 0 || size_t(index) >= std::size(kStandardChoices)) return -1;
    return kStandardChoices[size_t(index)].code;
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The whole trimmed text must be an integer: ' 12 ' passes, while '', '12a', '1.5' and, as
// from_chars takes no plus sign, '+12' fail and fill error when one is given.
std::optional<int64_t> integer(const std::string& text, std::string* error) {
    const std::string t = trimmed(text);
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
        if (error) *error = "'" + t + "' is not a valid integer value";
        return std::nullopt;
    }
    return v;
}

std::optional<double> decimal(const std::string& text, std::string* error) {
    const std::string t = trimmed(text);
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Infinity and NaN are refused too, so the later clamps always get a finite value.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) {
        if (error) *error = "'" + t + "' is not a valid floating point value";
        return std::nullopt;
    }
    return v;
}

bool fits(int64_t v) {
    return v >= 0 && v <= INT_MAX;
}

// "1,234.50": two decimals with thousands separators.
std::string grouped(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    std::string s = buf;
    const size_t dot = s.find('.');
    const size_t digits_start = s[0] == '-' ? 1 : 0;
    // Commas go in every three digits left of the point, stopping before a sign: '1234.50' gets
    // one at position 1, '-1234.50' at position 2.
    for (int at = int(dot) - 3; at > int(digits_start); at -= 3) s.insert(size_t(at), ",");
    return s;
}

}  // namespace

ScanForm scan_form(int standard_index) {
    ScanForm f;
    const int sd = standard_of(standard_index);
    if (is_terrestrial(sd)) {
        f.start_label = "Range start (MHz)";
        f.stop_label = "Range stop (MHz)";
        f.start = "474";
        f.stop = "862";
        if (sd == sc::kDvbT) {
            f.bandwidths.assign(kTerBandwidths.begin(), kTerBandwidths.end());
            f.step = true;
        } else {
            f.bandwidths.assign(kT2Bandwidths.begin(), kT2Bandwidths.end());
            f.lock_mode = true;
        }
        // The last choice in both bandwidth lists is 8 MHz.
        f.bandwidth_index = int(f.bandwidths.size()) - 1;  // 8 MHz
        return f;
    }
    // Any other index, including an unknown one, gets the kilohertz fields: cable has its own
    // range, and everything else gets the satellite range and the polarisation and band fields.
    f.start_label = "Range start (KHz)";
    f.stop_label = "Range stop (KHz)";
    f.symbol_rates = true;
    f.symbol_rate_min = "1";
    if (sd == sc::kDvbC) {
        f.start = "55000";
        f.stop = "410000";
        f.symbol_rate_max = "8";
    } else {
        f.start = "950000";
        f.stop = "2150000";
        f.symbol_rate_max = "45";
        f.polarisation_and_band = true;
    }
    return f;
}

std::optional<ScanSetup> scan_setup(const ScanFields& in, std::string* error) {
    const int sd = standard_of(in.standard_index);
    if (sd < 0) {
        if (error) *error = "Unknown standard";
        return std::nullopt;
    }
    const auto start = integer(in.range_start, error);
    if (!start) return std::nullopt;
    const auto stop = integer(in.range_stop, error);
    if (!stop) return std::nullopt;
    ScanSetup s;
    s.standard = sd;
    const bool ter = is_terrestrial(sd);
    // Terrestrial MHz and cable kHz both become Hz, while satellite values stay in kHz, the unit
    // seek_label and progress_position assume.
    const int64_t unit = ter ? kMhz : sd == sc::kDvbC ? kKhz : 1;
    const int64_t from = *start * unit, to = *stop * unit;
    // Scaling in 64 bits lets an overflow be caught here: 3000 MHz is 3,000,000,000 Hz, over
    // INT_MAX, and gives the range error, as does a stop below the start.
    if (*stop < *start || !fits(from) || !fits(to)) {
        if (error) *error = std::string(kIncorrectRange);
        return std::nullopt;
    }
    s.range.range_start = int(from);
    s.range.range_stop = int(to);
    // These 8 MHz values stay for cable and satellite; terrestrial setups replace them below.
    s.range.bandwidth_hz = kFixedBandwidthHz;
    s.range.step = kFixedStepHz;
    if (ter) {
        const std::span<const int> widths = sd == sc::kDvbT ? std::span<const int>(kTerBandwidthHz)
                                                            : std::span<const int>(kT2BandwidthHz);
        // A bandwidth index outside the standard's list keeps 8 MHz.
        if (in.bandwidth_index >= 0 && size_t(in.bandwidth_index) < widths.size())
            s.range.bandwidth_hz = widths[size_t(in.bandwidth_index)];
        const auto step = integer(in.step, error);
        if (!step) return std::nullopt;
        if (*step <= 0 || !fits(*step * kMhz)) {
            if (error) *error = std::string(kIncorrectStep);
            return std::nullopt;
        }
        s.range.step = int(*step * kMhz);
        // Counts whole steps: 474 to 862 MHz by 8 MHz is 388 / 8, truncated to 48.
        s.progress_max = int((to - from) / s.range.step);
        if (sd == sc::kDvbT2) s.t2_lock_mode = std::clamp(in.lock_mode_index, 0, 2);
        return s;
    }
    const auto sr_min = decimal(in.symbol_rate_min, error);
    if (!sr_min) return std::nullopt;
    const auto sr_max = decimal(in.symbol_rate_max, error);
    if (!sr_max) return std::nullopt;
    // Rates typed in MHz are clamped to what still fits an int once scaled to Hz: '6.875' gives
    // 6,875,000, and a huge value cannot overflow.
    const double top = double(INT_MAX) / kMhz;
    s.range.symbol_rate_min = int(std::clamp(*sr_min, 0.0, top) * kMhz);
    s.range.symbol_rate_max = int(std::clamp(*sr_max, 0.0, top) * kMhz);
    s.symbol_rate_column = true;
    if (sd == sc::kDvbC) {
        s.progress_max = s.range.range_stop;
    } else {
        s.polarisation = in.polarisation_index == 1 ? 1 : 0;
        s.band = in.band_index == 1 ? 1 : 0;
        s.progress_min = s.range.range_start;
        s.progress_max = s.range.range_stop;
    }
    return s;
}

std::string seek_label(int standard, int frequency) {
    // Satellite frequencies are in kHz and the others in Hz, so both end up in MHz.
    const double mhz = is_satellite(standard) ? frequency / 1000.0 : frequency / 1e6;
    return "Channel seek " + grouped(mhz) + " MHz";
}

int progress_position(const ScanSetup& s, int frequency) {
    // Terrestrial progress counts steps: 498 MHz in a scan from 474 MHz by 8 MHz is position 3.
    // Other standards report the raw frequency, matching their progress bounds.
    if (is_terrestrial(s.standard)) return (frequency - s.range.range_start) / s.range.step;
    return frequency;
}

std::string scan_result_text(int found, bool aborted) {
    if (found > 0) {
        return aborted ? "Abort from user. Channels found: " + std::to_string(found)
                       : "Channels found " + std::to_string(found);
    }
    return aborted ? "Abort from user." : "No channel found.";
}

ScanRow scan_row(int number, int scan_standard, const SeekEntry& e, const FrontEndStatus& st) {
    // The entry "Add" would store for this channel.
    TuningRequest t;
    t.standard = e.standard;
    // Terrestrial rows use the frequency the front end actually tuned, read just after the find.
    t.frequency = is_terrestrial(scan_standard) ? st.tuned_frequency : e.frequency;
    t.bandwidth = e.bandwidth_hz;
    t.symbol_rate = e.symbol_rate;
    t.polarisation = e.polarisation;
    t.band = e.band;
    // The copied status takes the entry's constellation and stream, so the row describes the
    // channel found. Only the sub text of the built entry is kept.
    FrontEndStatus status = st;
    status.constellation = e.constellation;
    status.stream = e.stream;
    ScanRow row;
    row.number = number;
    row.sub = entry_from_tuning("", t, status).sub;
    return row;
}

ScanOutcome run_band_scan(FrontEndDriver& d, const ScanSetup& s, const ScanEvents& events,
                          const std::atomic<bool>& abort) {
    ScanOutcome out;
    d.switch_to_standard(s.standard, false);
    if (is_satellite(s.standard)) {
        d.sat_auto_detect(1);
        // Polarisation 1 selects 13 and anything else 18, and the tone follows the band.
        d.sat_voltage(s.polarisation == 1 ? 13 : 18);
        d.sat_tone(s.band);
    } else if (is_terrestrial(s.standard)) {
        d.select_plp(-1);
        d.ter_auto_detect(s.standard == sc::kDvbT ? 1 : 0);
        d.t2_lock_mode(s.t2_lock_mode);
    }
    SeekRange range = s.range;
    // An abort asked for during a step ends the seek there.
    range.progress = [&](int frequency) {
        if (events.step) events.step(frequency);
        if (abort.load()) d.channel_seek_abort();
    };
    // A refused init returns at once, without channel_seek_end.
    if (d.channel_seek_init(range) != 0) {
        out.refused = true;
        return out;
    }
    for (;;) {
        if (abort.load()) break;
        SeekEntry entry;
        int rc = d.channel_seek_next(entry);
        while (rc > 1 && !abort.load()) rc = d.channel_seek_next(entry);
        if (rc != kSeekFound) break;
        out.channels.push_back(entry);
        FrontEndStatus status;
        d.read_status(status);
        ++out.found;
        if (events.found)
            events.found(scan_row(out.found, s.standard, out.channels.back(), status));
    }
    // This is reached on every path after a successful init, an abort included.
    d.channel_seek_end();
    out.aborted = abort.load();
    return out;
}

ScanThread::ScanThread(FrontEndDriver& driver, ScanSetup setup, PostToMain post, ScanEvents events,
                       std::function<void(const ScanOutcome&)> done)
    : driver_(driver),
      setup_(std::move(setup)),
      post_(std::move(post)),
      events_(std::move(events)),
      done_(std::move(done)) {
    // The thread is started last, so every member is set before execute can run.
    start("zentrio-scan");
}

ScanThread::~ScanThread() {
    // Any running seek is stopped first, so wait_for does not sit through a whole scan.
    abort();
    terminate();
    wait_for();
}

void ScanThread::abort() {
    abort_ = true;
    // The flag ends run_band_scan's loops, and the driver call also interrupts a seek already
    // under way.
    driver_.channel_seek_abort();
}

void ScanThread::execute() {
    // What is posted carries copies: the thread may be gone when it runs.
    ScanEvents on_main;
    // Only the handlers given are wrapped, so run_band_scan's null checks still skip the rest.
    if (events_.step)
        on_main.step = [this](int f) { post_([step = events_.step, f] { step(f); }); };
    if (events_.found)
        on_main.found = [this](const ScanRow& r) {
            post_([found = events_.found, r] { found(r); });
        };
    const ScanOutcome outcome = run_band_scan(driver_, setup_, on_main, abort_);
    // The outcome is posted by copy once the seek has ended, and only when a done handler was
    // given.
    if (done_) post_([done = done_, outcome] { done(outcome); });
}

}  // namespace zentrio::frontend
