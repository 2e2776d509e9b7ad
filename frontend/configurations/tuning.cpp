/*
 * Converts between stored configuration entries and tuning requests, and runs the tuning sequence
 * over a FrontEndDriver. request_from_entry parses an entry's standard name, frequency, bandwidth
 * or symbol rate, and flags into driver units: Hz for terrestrial and cable, kHz for satellite.
 * entry_from_tuning goes the other way, from a locked request and the status read after it. tune
 * builds a LockRequest, sets LNB voltage and tone for satellite, switches the driver's standard,
 * polls lock_to_carrier while it reports progress, then reads status once. driver_failure and
 * lock_error_text turn driver results into text a user reads.
 */
#include "frontend/configurations/tuning.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frontend/driver_interface/driver_errors.h"
#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

// Strips only spaces and tabs from both ends; other whitespace stays.
std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// Formats one double into a 64-byte buffer; snprintf truncates longer output instead of
// overrunning. Callers pass width-padded formats such as %8.3f and trim the result where the
// padding is unwanted.
std::string printf_text(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// "474.166 MHz" -> 474166000: the text up to its first blank, its last '.'
// or ',' taken as the decimal separator, times one million, truncated.
std::optional<int64_t> scaled_number(const std::string& text, std::string* error) {
    // The error message quotes the trimmed original text, not the cut and rewritten copy below.
    std::string s = trim(text);
    const size_t blank = s.find(' ');
    // '474.166 MHz' keeps '474.166'; a text with no blank is used whole.
    if (blank != std::string::npos) s.resize(blank);
    const size_t sep = s.find_last_of(".,");
    // Only the last separator is rewritten, so '1,234.5' keeps its comma, strtod stops there and
    // the text is rejected.
    if (sep != std::string::npos) s[sep] = '.';
    char* end = nullptr;
    const double v = s.empty() ? 0 : std::strtod(s.c_str(), &end);
    // Empty text, trailing characters, inf and NaN all fail. The 2.0e6 cap keeps v × 1,000,000
    // within about 2e12, far inside int64.
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v) || std::fabs(v) > 2.0e6) {
        if (error) *error = "'" + trim(text) + "' is not a valid floating point value";
        return std::nullopt;
    }
    return int64_t(v * 1'000'000);
}

}  // namespace

// Linear search by exact, case-sensitive text: 'dvb-t' gives -1, which request_from_entry reports
// as an unknown standard.
int standard_code(std::string_view text) {
    for (const auto& c : kStandardChoices)
        if (c.text == text) return c.code;
    return -1;
}

// An empty view for a code not in the table, so an entry built for such a code gets an empty
// Standard text.
std::string_view standard_choice_text(int code) {
    for (const auto& c : kStandardChoices)
        if (c.code == code) return c.text;
    return {};
}

// Satellite frequencies are held in kHz and others in Hz, so both become MHz. For example,
// 498,000,000 Hz gives ' 498.000 MHz', padded to width 8.
std::string frequency_text(int std_code, int frequency) {
    const double mhz = is_satellite(std_code) ? frequency / 1000.0 : frequency / 1'000'000.0;
    return printf_text("%8.3f MHz", mhz);
}

// The standard must be known and the Frequency and B_S texts parseable; the first failure returns
// nullopt with its message in error. Both numbers come back scaled by one million, so '8 MHz'
// becomes 8,000,000.
std::optional<TuningRequest> request_from_entry(const ConfigEntry& e, std::string* error) {
    TuningRequest r;
    r.standard = standard_code(e.sub[ConfigEntry::Standard]);
    if (r.standard < 0) {
        if (error) *error = "Unknown standard '" + e.sub[ConfigEntry::Standard] + "'";
        return std::nullopt;
    }
    const auto freq = scaled_number(e.sub[ConfigEntry::Frequency], error);
    if (!freq) return std::nullopt;
    const auto bs = scaled_number(e.sub[ConfigEntry::B_S], error);
    if (!bs) return std::nullopt;
    r.frequency = int(*freq);
    // B_S is the bandwidth for DVB-T/T2 and the symbol rate for the rest; DVB-C also asks for
    // automatic constellation (100).
    if (r.standard == standard::kDvbT || r.standard == standard::kDvbT2) {
        r.bandwidth = int(*bs);
    } else {
        r.symbol_rate = int(*bs);
        if (r.standard == standard::kDvbC) r.constellation = 100;
    }
    // Satellite texts are MHz, so the million-scaled value divided by 1000 is kHz: '11494 MHz'
    // becomes 11,494,000. The bandwidth is fixed at 8 MHz for satellite.
    if (is_satellite(r.standard)) {
        r.frequency = int(*freq / 1000);
        r.bandwidth = 8'000'000;
        std::string flags = e.sub[ConfigEntry::Flags];
        for (char& c : flags) c = char(std::toupper(static_cast<unsigned char>(c)));
        // Flags must be exactly two letters after upper-casing. A first 'H' means polarisation 0,
        // anything else 1; a second 'H' means band 1. Any other length leaves both at 0.
        if (flags.size() == 2) {
            r.polarisation = flags[0] != 'H' ? 1 : 0;
            r.band = flags[1] == 'H' ? 1 : 0;
        }
    }
    return r;
}

// Builds the stored entry for a locked channel: texts request_from_entry can read back, the signal
// levels, and a standard-specific Flags text taken from the status.
ConfigEntry entry_from_tuning(const std::string& caption, const TuningRequest& t,
                              const FrontEndStatus& st) {
    ConfigEntry e;
    e.caption = caption;
    e.sub[ConfigEntry::Standard] = std::string(standard_choice_text(t.standard));
    const bool terrestrial = t.standard == standard::kDvbT || t.standard == standard::kDvbT2;
    if (terrestrial) {
        // The exact frequency: offset channels (474.166 MHz) must replay
        // where they were found, not at the whole MHz below.
        e.sub[ConfigEntry::Frequency] = trim(printf_text("%8.3f MHz", t.frequency / 1'000'000.0));
        // Whole-MHz bandwidths drop their '.0': 8,000,000 gives '8.0', whose last character is
        // '0', so the text becomes '8 MHz'; 1,700,000 stays '1.7 MHz'.
        std::string bw = trim(printf_text("%8.1f", t.bandwidth / 1'000'000.0));
        e.sub[ConfigEntry::B_S] =
            (bw.back() == '0' ? std::to_string(t.bandwidth / 1'000'000) : bw) + " MHz";
    } else {
        // DVB-C frequencies are rounded to the nearest whole MHz by adding half a MHz before
        // integer division: 474,400,000 Hz gives 474 and the text '474.000 MHz'.
        if (t.standard == standard::kDvbC) {
            e.sub[ConfigEntry::Frequency] = trim(
                printf_text("%8.3f MHz", double((int64_t(t.frequency) + 500'000) / 1'000'000)));
        } else {
            // Satellite frequencies are kHz here, so /1000 gives MHz.
            e.sub[ConfigEntry::Frequency] = trim(printf_text("%8.3f MHz", t.frequency / 1000.0));
        }
        e.sub[ConfigEntry::B_S] = trim(printf_text("%8.2f Mbps", t.symbol_rate / 1'000'000.0));
    }
    e.sub[ConfigEntry::RSSI] = std::to_string(st.rssi) + " dBm";
    // SSI and SQI are capped at 100 but not floored.
    e.sub[ConfigEntry::SSI] = std::to_string(std::min(st.ssi, 100)) + " %";
    e.sub[ConfigEntry::SQI] = std::to_string(std::min(st.sqi, 100)) + " %";
    // Flags mirror what request_from_entry parses: V or H for polarisation, then H or L for band.
    // DVB-T2 and any other code fall to the final branch.
    if (is_satellite(t.standard)) {
        e.sub[ConfigEntry::Flags] = std::string(t.polarisation ? "V" : "H") + (t.band ? "H" : "L");
    } else if (t.standard == standard::kDvbC) {
        e.sub[ConfigEntry::Flags] = std::string(constellation_text(st.constellation));
    } else if (t.standard == standard::kDvbT) {
        e.sub[ConfigEntry::Flags] = std::string(stream_text(st.stream));
    } else {
        e.sub[ConfigEntry::Flags] = std::string(t2_profile_text(st.t2_profile));
    }
    return e;
}

namespace {

struct DriverErrorText {
    int code;
    std::string_view text;
};
constexpr DriverErrorText kDriverErrors[] = {
    {driver_error::kNotInitialised, "the front end is not started"},
    {driver_error::kNoAcknowledge, "a chip does not answer on I2C"},
    {driver_error::kChipError, "the demodulator reported an error"},
    {driver_error::kNoCts, "the demodulator did not become ready"},
    {driver_error::kBadFirmware, "the firmware patch is malformed"},
    {driver_error::kUnavailable, "the receiver cannot tune this standard"},
    {driver_error::kBadArgument, "the tuning values were refused"},
    {driver_error::kLnbFault, "the LNB supply reports a fault"},
};

// rc 0 means the lock loop gave up without a carrier. Known driver codes get their text plus the
// number; others get only the number. tune never passes 1, the locked result.
std::string driver_failure(int rc) {
    if (rc == 0) return "no carrier found within the lock time";
    for (const auto& e : kDriverErrors)
        if (e.code == rc) return std::string(e.text) + " (" + std::to_string(rc) + ")";
    return "driver error " + std::to_string(rc);
}

}  // namespace

// The frequency is in the request's units, so the standard decides between Hz and kHz. The padded
// text is trimmed, and ': reason' is added only when reason is non-empty.
std::string lock_error_text(int standard, int frequency, const std::string& reason) {
    std::string text = "Lock Error at " + trim(frequency_text(standard, frequency));
    if (!reason.empty()) text += ": " + reason;
    return text;
}

// A negative standard fails before any driver call. Fields the standard does not use are sent as
// zero: bandwidth only for DVB-T/T2, symbol rate for the others, stream for DVB-T, constellation
// for DVB-C.
bool tune(FrontEndDriver& d, const TuningRequest& in, FrontEndStatus& status,
          const TuneHooks& hooks, std::string* reason) {
    auto fail = [reason](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    if (in.standard < 0) return fail("unknown standard");
    const int sd = in.standard;
    const bool ter = sd == standard::kDvbT || sd == standard::kDvbT2;
    LockRequest r;
    r.standard = sd;
    r.frequency = in.frequency;
    r.bandwidth_hz = ter ? in.bandwidth : 0;
    r.stream = sd == standard::kDvbT ? in.stream : 0;
    r.symbol_rate_bps = ter ? 0 : in.symbol_rate;
    r.constellation = sd == standard::kDvbC ? in.constellation : 0;
    // DVB-T2 and DVB-S2 get PLP -1; for DVB-T2, start_acquisition turns that into a select command
    // with id 0 and second byte 0.
    r.plp = (sd == standard::kDvbT2 || sd == standard::kDvbS2) ? -1 : 0;
    r.t2_lock_mode = in.t2_lock_mode;
    // Voltage and tone are set before the standard switch: polarisation 1 gets 13 V and 0 gets 18
    // V, and band 1 turns the tone on.
    if (is_satellite(sd)) {
        d.sat_voltage(in.polarisation ? 13 : 18);
        d.sat_tone(in.band ? 1 : 0);
        r.polarisation = in.polarisation;
        r.band = in.band;
    }
    // full_init is false, so the chips are started only when the driver is not yet powered.
    if (!d.switch_to_standard(sd, false))
        return fail("the front end could not switch to " + std::string(standard_choice_text(sd)));
    int result = d.lock_to_carrier(r);
    // lock_to_carrier returns elapsed ms (at least 2) while negotiating, 1 on lock, 0 when it gave
    // up, and negative on errors. Only values above 1 repeat the call with the same request, which
    // lets the driver continue its attempt instead of restarting.
    while (result > 1) {
        if (hooks.trace) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "Console Lock: Handshaking after %6d ms\n", result);
            hooks.trace(buf);
        }
        result = d.lock_to_carrier(r);
    }
    // Status is read only after a lock, and after the one-second wait when a sleep hook is given.
    if (result != 1) return fail(driver_failure(result));
    if (hooks.sleep_ms) hooks.sleep_ms(1000);
    d.read_status(status);
    return true;
}

}  // namespace zentrio::frontend
