/*
 * Turns the bytes of an INI channel plan into ChannelSpec records, checking every value and
 * refusing the whole plan at the first bad entry. load_channel_plan reads the file and calls
 * parse_channel_plan. That function first rejects keys above the first section, then walks each
 * section's keys through the keys() table of Setter functions. After the keys, fill_defaults
 * converts units and fills gaps, and resolve_stream finds the stream file. Each Setter parses one
 * text value into one ChannelSpec field and returns an error message or nothing.
 */
#include "emulator/channel_plan.h"

#include "frontend/driver/signal_quality.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include "core/ini_file.h"
#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::emulator {
namespace {

namespace fs = std::filesystem;
namespace std_code = frontend::standard;
// Section name, matched without regard to case, that holds no channel and is skipped by the
// parser.
constexpr std::string_view kPlanSection = "Plan";
// 1 << 20 is 1,048,576 bytes; larger plan files are refused before they are read.
constexpr uintmax_t kMaxPlanBytes = 1 << 20;

// Strips only spaces and tabs, so a trailing carriage return from a CRLF line survives; the
// pre-scan in parse_channel_plan accounts for that.
std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

// Every separator yields a field, so "a, b,,c" gives {"a","b","","c"} and an empty input gives one
// empty field, never an empty vector.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        out.push_back(trim(s.substr(start, at == std::string_view::npos ? at : at - start)));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

// Accepts only a whole trimmed text that std::from_chars reads as a finite double: "12.5" passes,
// while "12.5dB", "", "inf" and "nan" give nullopt.
std::optional<double> number(std::string_view s) {
    const std::string t = trim(s);
    double v = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || t.empty() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// std::from_chars takes no leading '+' and no hex prefix, so "+5" fails and "0x10" stops after "0"
// and fails the end check.
std::optional<int> integer(std::string_view s) {
    const std::string t = trim(s);
    int v = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || t.empty()) return std::nullopt;
    return v;
}

// Index of a text in a list, -1 when absent (case as written in the lists).
int index_of(std::span<const std::string_view> texts, std::string_view t) {
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == t) return int(i);
    return -1;
}

// A value's position in its list is what a text_of Setter stores, for example CodeRate "3/4"
// becomes 2 and FFT "8K" becomes 2.
constexpr std::string_view kCodeRates[] = {
    "1/2",   "2/3",   "3/4",   "4/5",   "5/6",   "7/8",   "8/9",   "9/10",  "1/3",
    "1/4",   "2/5",   "3/5",   "5/9",   "7/9",   "8/15",  "11/15", "13/18", "9/20",
    "11/20", "23/36", "25/36", "13/45", "26/45", "28/45", "32/45", "77/90"};
constexpr std::string_view kGuards[] = {"1/32",  "1/16",   "1/8",    "1/4",
                                        "1/128", "19/128", "19/256", "1/64"};
constexpr std::string_view kFfts[] = {"2K", "4K", "8K", "16K", "32K", "1K"};
constexpr std::string_view kPlpTypes[] = {"COMMON", "DATA_TYPE1", "DATA_TYPE2"};
constexpr std::string_view kPlpConst[] = {"QPSK", "QAM16", "QAM64", "QAM256"};
constexpr std::string_view kPlpRates[] = {"1/2", "3/5", "2/3", "3/4", "4/5", "5/6", "1/3", "2/5"};

using Setter = std::function<std::optional<std::string>(ChannelSpec&, const std::string&)>;

// Builds a Setter that accepts an int from lo to hi inclusive and writes it through the member
// pointer; out of range or non-numeric text leaves the field unchanged.
Setter int_in(int ChannelSpec::*field, int lo, int hi) {
    return [=](ChannelSpec& c, const std::string& v) -> std::optional<std::string> {
        const auto n = integer(v);
        if (!n || *n < lo || *n > hi)
            return "expected a whole number from " + std::to_string(lo) + " to " +
                   std::to_string(hi);
        c.*field = *n;
        return std::nullopt;
    };
}

// Same as int_in for double fields; the bounds in the message are printed by ostream, so 200000000
// may appear in exponent form.
Setter double_in(double ChannelSpec::*field, double lo, double hi) {
    return [=](ChannelSpec& c, const std::string& v) -> std::optional<std::string> {
        const auto n = number(v);
        if (!n || *n < lo || *n > hi) {
            std::ostringstream m;
            m << "expected a number from " << lo << " to " << hi;
            return m.str();
        }
        c.*field = *n;
        return std::nullopt;
    };
}

// The value is trimmed but compared exactly, so "1/2" matches while "2k" does not match "2K".
Setter text_of(int ChannelSpec::*field, std::span<const std::string_view> texts, std::string what) {
    return [=](ChannelSpec& c, const std::string& v) -> std::optional<std::string> {
        const int i = index_of(texts, trim(v));
        if (i < 0) return "unknown " + what + " '" + v + "'";
        c.*field = i;
        return std::nullopt;
    };
}

// Only the five DVB codes listed here are kept; anything else standard_from_text returns is
// refused.
std::optional<std::string> set_standard(ChannelSpec& c, const std::string& v) {
    const int s = frontend::standard_from_text(trim(v));
    if (s != std_code::kDvbT && s != std_code::kDvbT2 && s != std_code::kDvbC &&
        s != std_code::kDvbS && s != std_code::kDvbS2)
        return "unknown standard '" + v + "' (DVB-T, DVB-T2, DVB-C, DVB-S or DVB-S2)";
    c.standard = s;
    return std::nullopt;
}

// Stores kHz rounded to the nearest whole kHz, for example "474000.4" becomes 474000.
std::optional<std::string> set_frequency(ChannelSpec& c, const std::string& v) {
    const auto n = number(v);
    if (!n || *n < 40'000 || *n > 2'200'000)
        return "expected a frequency in kHz from 40000 to 2200000";
    c.frequency = int64_t(std::llround(*n));  // converted once the standard is known
    return std::nullopt;
}

// A tolerance compare lets "8", "8.0" and "1.7" match; 1.7 becomes 1,700,000 Hz.
std::optional<std::string> set_bandwidth(ChannelSpec& c, const std::string& v) {
    const auto n = number(v);
    constexpr double kAllowed[] = {1.7, 5, 6, 7, 8};
    if (!n || std::none_of(std::begin(kAllowed), std::end(kAllowed),
                           [&](double a) { return std::abs(a - *n) < 1e-9; }))
        return "expected a bandwidth of 1.7, 5, 6, 7 or 8 MHz";
    c.bandwidth_hz = int(std::lround(*n * 1e6));
    return std::nullopt;
}

std::optional<std::string> set_constellation(ChannelSpec& c, const std::string& v) {
    const int k = frontend::constellation_from_text(trim(v));
    // Both an unknown text (negative result) and the automatic QAM choice are refused, so a
    // channel always states a fixed constellation.
    if (k < 0 || k == frontend::constellation::kQamAuto) return "unknown constellation '" + v + "'";
    c.constellation = k;
    return std::nullopt;
}

std::optional<std::string> set_polarisation(ChannelSpec& c, const std::string& v) {
    const std::string t = trim(v);
    if (t != "H" && t != "V") return "expected H or V";
    c.polarisation = t == "V" ? 1 : 0;
    return std::nullopt;
}

std::optional<std::string> set_band(ChannelSpec& c, const std::string& v) {
    const std::string t = trim(v);
    if (t != "Low" && t != "High") return "expected Low or High";
    c.band = t == "High" ? 1 : 0;
    return std::nullopt;
}

std::optional<std::string> set_onoff(int ChannelSpec::*f, ChannelSpec& c, const std::string& v) {
    const std::string t = trim(v);
    if (t != "ON" && t != "OFF") return "expected ON or OFF";
    c.*f = t == "ON" ? 1 : 0;
    return std::nullopt;
}

std::optional<std::string> set_profile(ChannelSpec& c, const std::string& v) {
    const std::string t = trim(v);
    if (t != "T2-Base" && t != "T2-Lite") return "expected T2-Base or T2-Lite";
    c.t2_profile = t == "T2-Lite" ? 1 : 0;
    return std::nullopt;
}

// The dotted version text becomes its digits as a number, for example "1.3.1" becomes 131.
std::optional<std::string> set_version(ChannelSpec& c, const std::string& v) {
    const std::string t = trim(v);
    constexpr std::pair<std::string_view, int> kVersions[] = {
        {"1.1.1", 111}, {"1.2.1", 121}, {"1.3.1", 131}};
    for (const auto& [text, code] : kVersions) {
        if (t == text) {
            c.t2_version = code;
            return std::nullopt;
        }
    }
    return "expected 1.1.1, 1.2.1 or 1.3.1";
}

// "PP7" stores 7; lower case, "PP0", "PP9" and longer texts are refused.
std::optional<std::string> set_pilot_pattern(ChannelSpec& c, const std::string& v) {
    const std::string t = trim(v);
    if (t.size() != 3 || t.compare(0, 2, "PP") != 0 || t[2] < '1' || t[2] > '8')
        return "expected PP1 to PP8";
    c.t2_pilot_pattern = t[2] - '0';
    return std::nullopt;
}

std::optional<std::string> set_tx_mode(ChannelSpec& c, const std::string& v) {
    const std::string t = trim(v);
    if (t != "SISO" && t != "MISO") return "expected SISO or MISO";
    c.t2_tx_mode = t == "MISO" ? 1 : 0;
    return std::nullopt;
}

std::optional<std::string> set_frame(ChannelSpec& c, const std::string& v) {
    const std::string t = trim(v);
    if (t != "short" && t != "normal") return "expected short or normal";
    c.t2_frame = t == "normal" ? 1 : 0;
    return std::nullopt;
}

// "none" clears fef_present only; the other FEF fields keep whatever they held.
std::optional<std::string> set_fef(ChannelSpec& c, const std::string& v) {
    if (trim(v) == "none") {
        c.fef_present = 0;
        return std::nullopt;
    }
    // Three comma fields, each a whole number, for example "2, 1000, 4" gives type 2, length 1000,
    // repetition 4.
    const auto parts = split(v, ',');
    if (parts.size() != 3) return "expected none or type, length, repetition";
    const auto t = integer(parts[0]), l = integer(parts[1]), r = integer(parts[2]);
    if (!t || !l || !r || *t < 0 || *t > 15 || *l < 0 || *r < 0)
        return "expected none or type (0-15), length, repetition";
    c.fef_present = 1;
    c.fef_type = *t;
    c.fef_length = *l;
    c.fef_repetition = *r;
    return std::nullopt;
}

std::optional<std::string> set_plps(ChannelSpec& c, const std::string& v) {
    // Cleared first, so a later PLPs line replaces an earlier one rather than adding to it.
    c.plps.clear();
    // Each item is id:type:constellation:rate, for example "0:DATA_TYPE1:QAM256:2/3" gives id 0,
    // type 1, constellation 3, rate 2.
    for (const std::string& item : split(v, ',')) {
        const auto f = split(item, ':');
        if (f.size() != 4) return "expected PLPs as id:type:constellation:code rate, ...";
        const auto id = integer(f[0]);
        PlpSpec p;
        p.type = index_of(kPlpTypes, f[1]);
        p.constellation = index_of(kPlpConst, f[2]);
        p.code_rate = index_of(kPlpRates, f[3]);
        if (!id || *id < 0 || *id > 255 || p.type < 0 || p.constellation < 0 || p.code_rate < 0)
            return "bad PLP '" + item + "'";
        p.id = *id;
        c.plps.push_back(p);
    }
    // Counted after all items parse; an empty value never gets here because its single empty item
    // already fails the four-field check.
    if (c.plps.empty() || c.plps.size() > 32) return "expected 1 to 32 PLPs";
    return std::nullopt;
}

// Each item is delay_us:amplitude with the delay within ±500 µs, for example "0:255, 1.5:80"; an
// empty value is refused the same way as for PLPs.
std::optional<std::string> set_echoes(ChannelSpec& c, const std::string& v) {
    c.echoes.clear();
    for (const std::string& item : split(v, ',')) {
        const auto f = split(item, ':');
        const auto d = f.size() == 2 ? number(f[0]) : std::nullopt;
        const auto a = f.size() == 2 ? integer(f[1]) : std::nullopt;
        if (!d || !a || std::abs(*d) > 500 || *a < 0 || *a > 255)
            return "expected echoes as delay_us:amplitude (0-255), ...";
        c.echoes.push_back({*d, *a});
    }
    if (c.echoes.size() > 16) return "at most 16 echoes";
    return std::nullopt;
}

// Parses "kind start duration" followed by optional "every s" and "value n" pairs; on failure sets
// `why` and returns nullopt.
std::optional<ImpairmentSpec> parse_impairment(const std::string& v, std::string& why) {
    std::istringstream in(v);
    std::string kind;
    in >> kind;
    constexpr std::pair<std::string_view, ImpairmentSpec::Kind> kKinds[] = {
        {"lock_loss", ImpairmentSpec::Kind::LockLoss},
        {"transport_error", ImpairmentSpec::Kind::TransportError},
        {"continuity_error", ImpairmentSpec::Kind::ContinuityError},
        {"pcr_jitter", ImpairmentSpec::Kind::PcrJitter}};
    ImpairmentSpec s;
    bool known = false;
    for (const auto& [name, k] : kKinds) {
        if (kind == name) {
            s.kind = k;
            known = true;
        }
    }
    if (!known) {
        why = "unknown impairment '" + kind +
              "' (lock_loss, transport_error, continuity_error, pcr_jitter)";
        return std::nullopt;
    }
    // Start must be 0 to 1e6 s and the duration above 0 and at most 1e6 s.
    std::string a, b;
    in >> a >> b;
    const auto start = number(a), dur = number(b);
    if (!start || !dur || *start < 0 || *dur <= 0 || *start > 1e6 || *dur > 1e6) {
        why = "expected: kind start_seconds duration_seconds [every seconds] [value n]";
        return std::nullopt;
    }
    s.start_s = *start;
    s.duration_s = *dur;
    // Indexed by Kind order, so a transport error defaults to 1 packet in 50, a continuity error
    // to 100 ms and PCR jitter to 500 ns, while lock loss uses none.
    constexpr double kDefaultValue[] = {0, 50, 100, 500};
    s.value = kDefaultValue[int(s.kind)];
    std::string word, arg;
    while (in >> word) {
        in >> arg;
        const auto n = number(arg);
        // `every` must exceed the duration, so repeated windows never join into one continuous
        // one.
        if (word == "every" && n && *n > s.duration_s && *n <= 1e6) {
            s.every_s = *n;
        } else if (word == "value" && n && *n > 0 && *n <= 1e6) {
            s.value = *n;
        } else {
            why = "bad option '" + word + " " + arg +
                  "' (every seconds longer than the "
                  "duration, value n > 0)";
            return std::nullopt;
        }
    }
    return s;
}

struct Key {
    std::string_view name;
    Setter set;
};

// Built once on first use and shared; each entry maps a key name, matched without regard to case,
// to the Setter for its field.
const std::vector<Key>& keys() {
    static const std::vector<Key> k = {
        {"Name",
         [](ChannelSpec& c, const std::string& v) -> std::optional<std::string> {
             c.name = trim(v);
             return std::nullopt;
         }},
        {"Standard", set_standard},
        {"Frequency", set_frequency},
        {"Bandwidth", set_bandwidth},
        {"SymbolRate", int_in(&ChannelSpec::symbol_rate, 100'000, 70'000'000)},
        {"Polarisation", set_polarisation},
        {"Band", set_band},
        {"Constellation", set_constellation},
        {"CodeRate", text_of(&ChannelSpec::code_rate, kCodeRates, "code rate")},
        {"CodeRateLP", text_of(&ChannelSpec::code_rate_lp, kCodeRates, "code rate")},
        {"Guard", text_of(&ChannelSpec::guard_interval, kGuards, "guard interval")},
        {"FFT", text_of(&ChannelSpec::fft_mode, kFfts, "FFT mode")},
        {"Hierarchy", int_in(&ChannelSpec::hierarchy, 0, 4)},
        {"Pilots", [](ChannelSpec& c,
                      const std::string& v) { return set_onoff(&ChannelSpec::pilots, c, v); }},
        {"Profile", set_profile},
        {"T2Version", set_version},
        {"PilotPattern", set_pilot_pattern},
        {"SystemId", int_in(&ChannelSpec::t2_system_id, 0, 0xFFFF)},
        {"CellId", int_in(&ChannelSpec::t2_cell_id, 0, 0xFFFF)},
        {"NetworkId", int_in(&ChannelSpec::t2_network_id, 0, 0xFFFF)},
        {"Rotated", int_in(&ChannelSpec::t2_rotated, 0, 1)},
        {"BwExtended", int_in(&ChannelSpec::t2_bw_ext, 0, 1)},
        {"TxMode", set_tx_mode},
        {"Frame", set_frame},
        {"FEF", set_fef},
        {"PLPs", set_plps},
        {"Level", double_in(&ChannelSpec::level_dbm, -100, 0)},
        {"CN", double_in(&ChannelSpec::cn_db, -10, 60)},
        {"FreqOffset", int_in(&ChannelSpec::freq_offset_khz, -1000, 1000)},
        {"TimingOffset", int_in(&ChannelSpec::timing_offset_ppm, -200, 200)},
        {"Echoes", set_echoes},
        {"Bitrate", double_in(&ChannelSpec::bitrate_bps, 10'000, 200'000'000)},
        {"MuxRate", double_in(&ChannelSpec::mux_rate_bps, 10'000, 200'000'000)},
        {"LockTime", int_in(&ChannelSpec::lock_time_ms, 0, 10'000)},
    };
    return k;
}

// ASCII case-insensitive prefix test; iequal below reuses it as a full case-insensitive compare by
// first checking the lengths match.
bool starts_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && std::equal(p.begin(), p.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && starts_with(a, b);
}

// Relative paths start at the plan's folder, then at the source tree.
// Only an existing regular file is accepted.
void resolve_stream(ChannelSpec& c, const std::string& value, const std::string& base_dir,
                    const std::string& repo_dir, const std::string& hint) {
    // An absolute path is tried alone; a relative one at base_dir, or "." when that is empty, then
    // at repo_dir when given.
    const std::string v = trim(value);
    std::vector<fs::path> tries;
    const fs::path p(v);
    if (p.is_absolute()) {
        tries.push_back(p);
    } else {
        tries.push_back(fs::path(base_dir.empty() ? "." : base_dir) / p);
        if (!repo_dir.empty()) tries.push_back(fs::path(repo_dir) / p);
    }
    for (const fs::path& t : tries) {
        std::error_code ec;
        // The stored path is canonical, with symlinks and ".." resolved where they exist.
        const fs::path canon = fs::weakly_canonical(t, ec);
        if (!ec && fs::is_regular_file(canon, ec)) {
            c.stream_path = canon.string();
            return;
        }
    }
    // A missing stream does not fail the parse: the channel is kept with an empty stream_path and
    // this message, plus the plan's MissingHint when set.
    c.stream_error = "stream file '" + v + "' of channel [" + c.id + "] not found";
    if (!hint.empty()) c.stream_error += "; " + hint;
}

// Runs after every key is read, since the unit and defaults depend on the standard wherever it
// appeared in the section.
void fill_defaults(ChannelSpec& c) {
    if (frontend::is_satellite(c.standard)) {
        if (c.symbol_rate == 0) c.symbol_rate = 27'500'000;
        c.bandwidth_hz = 8'000'000;
    } else if (c.standard == std_code::kDvbC) {
        // Cable and terrestrial frequencies go from kHz to Hz (474000 becomes 474,000,000) while
        // satellite stays in kHz; cable and satellite bandwidths are forced to 8 MHz whatever
        // Bandwidth said.
        c.frequency *= 1000;
        if (c.symbol_rate == 0) c.symbol_rate = 6'900'000;
        c.bandwidth_hz = 8'000'000;
    } else {
        c.frequency *= 1000;
        c.symbol_rate = 0;
    }
    // A T2 channel without PLPs gets one default PLP, and a terrestrial one without echoes gets
    // only the direct path at full amplitude.
    if (c.standard == std_code::kDvbT2 && c.plps.empty()) c.plps.push_back(PlpSpec{});
    if (c.echoes.empty() && frontend::is_terrestrial(c.standard)) c.echoes.push_back({0, 255});
    if (c.name.empty()) c.name = c.id;
}

}  // namespace

// Example: start 10, duration 2, every 30; at t=41 since is 31, fmod gives 1, active; at t=43 it
// gives 3, not active.
bool ImpairmentSpec::active_at(double t) const {
    if (t < start_s) return false;
    double since = t - start_s;
    if (every_s > 0) since = std::fmod(since, every_s);
    return since < duration_s;
}

// Tried in order: section name ignoring case, exact channel name, then 1-based position; "2" finds
// channels[1] only if no section or name is "2".
const ChannelSpec* ChannelPlan::find(std::string_view key) const {
    for (const ChannelSpec& c : channels)
        if (iequal(c.id, key)) return &c;
    for (const ChannelSpec& c : channels)
        if (c.name == key) return &c;
    const auto n = integer(key);
    if (n && *n >= 1 && size_t(*n) <= channels.size()) return &channels[size_t(*n - 1)];
    return nullptr;
}

bool parse_channel_plan(std::span<const uint8_t> bytes, const std::string& origin,
                        const std::string& base_dir, const std::string& repo_dir, ChannelPlan& plan,
                        std::string* error) {
    // Prefixes messages with the origin and, when line > 0, " line N"; always returns false so
    // callers can return its result.
    auto fail = [&](int line, const std::string& msg) {
        if (error)
            *error =
                origin + (line > 0 ? " line " + std::to_string(line) : std::string()) + ": " + msg;
        return false;
    };
    IniFile ini;
    std::string why;
    if (!ini.parse(bytes, &why)) return fail(0, why);
    // Lines before the first section belong to no channel.
    {
        // Scans the raw text because entries above the first section must be refused with their
        // line number; blank and comment lines, a lone "\r" and lines starting with a byte-order
        // mark are skipped.
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        int line_no = 0;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = trim(text.substr(at, end - at));
            ++line_no;
            at = end + 1;
            if (line.empty() || line[0] == ';' || line[0] == '#' || line == "\r" ||
                line.rfind("\xEF\xBB\xBF", 0) == 0 || line[0] == '\xFF')
                continue;
            if (line[0] == '[') break;
            return fail(line_no,
                        "entry '" + trim(line.substr(0, line.find('='))) + "' outside a [section]");
        }
    }
    // Cleared only after the INI parse and pre-scan succeed; a later failure returns with the
    // channels pushed so far still in the plan.
    plan.channels.clear();
    for (const std::string& section : ini.sections()) {
        // Entries the IniFile files under an empty section name are reported as being outside a
        // section.
        if (section.empty()) {
            for (const std::string& k : ini.keys(section))
                return fail(ini.line_of(section, k), "entry '" + k + "' outside a [section]");
            continue;
        }
        if (iequal(section, kPlanSection)) continue;
        ChannelSpec c;
        c.id = section;
        std::string stream, hint;
        int stream_line = 0;
        bool has_standard = false, has_frequency = false;
        // Stream and MissingHint are only collected here and are used after all keys, as
        // resolve_stream needs the hint and is run after fill_defaults.
        for (const std::string& k : ini.keys(section)) {
            const int line = ini.line_of(section, k);
            if (c.line == 0) c.line = line;
            const std::string v = ini.read_string(section, k);
            if (iequal(k, "Stream")) {
                stream = v;
                stream_line = line;
                continue;
            }
            if (iequal(k, "MissingHint")) {
                hint = trim(v);
                continue;
            }
            // Any key starting with "Impairment" ignoring case adds one impairment, so Impairment1
            // and Impairment2 each add one.
            if (starts_with(k, "Impairment")) {
                auto imp = parse_impairment(v, why);
                if (!imp) return fail(line, why);
                c.impairments.push_back(*imp);
                continue;
            }
            const auto key = std::find_if(keys().begin(), keys().end(),
                                          [&](const Key& e) { return iequal(e.name, k); });
            if (key == keys().end()) return fail(line, "unknown key '" + k + "'");
            if (auto msg = key->set(c, v)) return fail(line, k + ": " + *msg);
            has_standard |= iequal(k, "Standard");
            has_frequency |= iequal(k, "Frequency");
        }
        if (!has_standard) return fail(c.line, "channel [" + section + "] has no Standard");
        if (!has_frequency) return fail(c.line, "channel [" + section + "] has no Frequency");
        if (stream.empty() || trim(stream).empty())
            return fail(stream_line ? stream_line : c.line,
                        "channel [" + section + "] has no Stream file");
        if (stream.find('\0') != std::string::npos) return fail(stream_line, "bad Stream path");
        // Checked in kHz before fill_defaults, so 950000 to 2150000 here means 950 to 2150 MHz.
        if (frontend::is_satellite(c.standard) &&
            (c.frequency < 950'000 || c.frequency > 2'150'000))
            return fail(ini.line_of(section, "Frequency"),
                        "satellite frequency must be 950000 to 2150000 kHz");
        fill_defaults(c);
        resolve_stream(c, stream, base_dir, repo_dir, hint);
        plan.channels.push_back(std::move(c));
    }
    if (plan.channels.empty()) return fail(0, "no channel in the plan");
    return true;
}

bool load_channel_plan(const std::string& path, const std::string& repo_dir, ChannelPlan& plan,
                       std::string* error) {
    std::error_code ec;
    // The size is checked before reading, so an oversized file is never loaded into memory.
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || !fs::is_regular_file(path, ec)) {
        if (error) *error = "channel plan '" + path + "' cannot be read";
        return false;
    }
    if (size > kMaxPlanBytes) {
        if (error) *error = "channel plan '" + path + "' is too large";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    plan.path = path;
    // Relative stream paths start at the plan's folder; for a bare file name this is empty and
    // resolve_stream uses ".".
    const std::string base = fs::path(path).parent_path().string();
    return parse_channel_plan(bytes, path, base, repo_dir, plan, error);
}

// Depends on the constellation alone, through the front end's table.
double required_cn_db(const ChannelSpec& ch) {
    return frontend::required_cn_db(ch.constellation);
}

}  // namespace zentrio::emulator
