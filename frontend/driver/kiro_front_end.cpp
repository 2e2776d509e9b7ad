/*
 * Drives a receiver board of four chips on one bridge. They are a demodulator, a terrestrial tuner
 * reached only through the demodulator's I2C gate, a register-based satellite tuner and an LNB
 * supply, each a ChipLink sharing the bridge and timing_. sw_init sets the addresses and marks the
 * board unpowered. switch_to_standard powers the chips on first use and sets the demodulator mode.
 * lock_to_carrier is then called repeatedly and keeps the acquisition state (request_,
 * negotiating_, started_ms_) between calls. A recursive mutex guards all state; lock_to_carrier
 * and the seek release it while waiting so read_status can run meanwhile.
 */
#include "frontend/driver/kiro_front_end.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <thread>

#include "frontend/driver/chip_protocol.h"
#include "frontend/driver/diagnostics_protocol.h"
#include "frontend/driver/firmware_patch.h"
#include "frontend/driver/signal_quality.h"
#include "frontend/driver_interface/driver_errors.h"
#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
namespace dc = chip::demod;
namespace tt = chip::ter_tuner;
namespace st = chip::sat_tuner;
namespace sc = standard;

// CTS polling limits: 500 ms for the demodulator, 100 ms for the terrestrial tuner.
constexpr int kDemodCtsMs = 500;
constexpr int kTunerCtsMs = 100;
// Each lock_to_carrier call waits this long with the mutex released before reading status.
constexpr int kPollSliceMs = 100;
// Wait after switching the LNB voltage before its status registers are read.
constexpr int kLnbSettleMs = 120;
// During a seek, how long a try waits for any carrier before the frequency is given up.
constexpr int kSeekDwellMs = 200;
// RSSI reported when no tuner reading is available, and the zero of stepped spectrum levels.
constexpr int kTunerFloorDbm = -100;
// Stepped spectrum resolution: 10 points per MHz, so 100 kHz apart.
constexpr int kSpectrumStepsPerMhz = 10;

// Time the driver gives a negotiation before it gives up.
struct LockTimeout {
    int standard;
    int ms;
};
// Negotiation time per standard; lock_timeout_ms falls back to 2000 ms for a code not listed.
constexpr LockTimeout kLockTimeouts[] = {{sc::kDvbT, 2000},
                                         {sc::kDvbT2, 3000},
                                         {sc::kDvbC, 2000},
                                         {sc::kDvbS, 2500},
                                         {sc::kDvbS2, 2500}};

int lock_timeout_ms(int standard) {
    for (const LockTimeout& t : kLockTimeouts)
        if (t.standard == standard) return t.ms;
    return 2000;
}

// Demodulator status command, response length and mode nibble per standard.
struct StandardWire {
    int standard;
    uint8_t status_command;
    int status_length;
    uint16_t mode;
};
// wire() returns nullptr for any code not listed here, including the sleep code. That is how
// set_mode, status_flags, lock_to_carrier, read_status and the seek reject standards they cannot
// drive.
constexpr StandardWire kWire[] = {
    {sc::kDvbT, dc::kStatusT, dc::kStatusLengthT, dc::kModeT},
    {sc::kDvbT2, dc::kStatusT2, dc::kStatusLengthT2, dc::kModeT2},
    {sc::kDvbC, dc::kStatusC, dc::kStatusLengthC, dc::kModeC},
    {sc::kDvbS, dc::kStatusS, dc::kStatusLengthS, dc::kModeS},
    {sc::kDvbS2, dc::kStatusS2, dc::kStatusLengthS2, dc::kModeS2},
};

const StandardWire* wire(int standard) {
    for (const StandardWire& w : kWire)
        if (w.standard == standard) return &w;
    return nullptr;
}

// Symbol rates a seek tries (kS/s), within the range asked for.
constexpr int kCommonSatRates[] = {27500, 22000, 30000, 29900, 27000, 23000, 45000, 43000};
constexpr int kCommonCableRates[] = {6900, 6875, 6952, 6111, 5217};
// Default seek step when neither a step nor a bandwidth is given; channel_seek_init turns it into
// 8000 kHz for satellite.
constexpr int kSeekStepHz = 8'000'000;
// A seen carrier farther off than this is tuned to before the next try.
constexpr int kRetuneKhz = 250;
// Satellite frequencies are kHz, so this window is 2 MHz; the terrestrial window above is scaled
// to Hz where it is used.
constexpr int kSatRetuneKhz = 2000;
constexpr double kSatOccupancy = 1.35;  // bandwidth per symbol rate, roll-off 0.35

// The other standard of the same family, for auto-detection.
int alternative(int standard) {
    switch (standard) {
        case sc::kDvbT:
            return sc::kDvbT2;
        case sc::kDvbT2:
            return sc::kDvbT;
        case sc::kDvbS:
            return sc::kDvbS2;
        case sc::kDvbS2:
            return sc::kDvbS;
        default:
            return -1;
    }
}

// Picks the first band at or above the bandwidth: 7,500,000 Hz gives 0x08 and 1,700,000 gives
// 0x02. Anything above 10 MHz gives 0x0F.
uint8_t bandwidth_code(int bandwidth_hz) {
    constexpr struct {
        int max_hz;
        uint8_t code;
    } kBands[] = {{2'000'000, 0x02}, {5'000'000, 0x05}, {6'000'000, 0x06}, {7'000'000, 0x07},
                  {8'000'000, 0x08}, {9'000'000, 0x09}, {10'000'000, 0x0A}};
    for (const auto& b : kBands)
        if (bandwidth_hz <= b.max_hz) return b.code;
    return 0x0F;
}

// Little-endian readers with no bounds check: the response must reach at + 1 (at + 3 for u32).
// execute sizes responses to the requested length, which the fixed offsets used here fit.
int16_t s16(const std::vector<uint8_t>& r, int at) {
    return int16_t(uint16_t(r[size_t(at)] | (r[size_t(at) + 1] << 8)));
}
uint16_t u16(const std::vector<uint8_t>& r, int at) {
    return uint16_t(r[size_t(at)] | (r[size_t(at) + 1] << 8));
}
uint32_t u32(const std::vector<uint8_t>& r, int at) {
    return uint32_t(r[size_t(at)]) | uint32_t(r[size_t(at) + 1]) << 8 |
           uint32_t(r[size_t(at) + 2]) << 16 | uint32_t(r[size_t(at) + 3]) << 24;
}

// mantissa × 10^-exponent: 25 and 7 give 2.5e-6.
double from_mantissa(int m, int e) {
    return m * std::pow(10.0, -e);
}

// Opens the demodulator's gate to the terrestrial tuner for one scope.
class Gate {
  public:
    explicit Gate(ChipLink& demod) : demod_(demod) {
        const uint8_t open[] = {dc::kPowerUp, dc::kI2cGate, 1};
        rc_ = demod_.execute(open, 0);
    }
    ~Gate() {
        const uint8_t close[] = {dc::kPowerUp, dc::kI2cGate, 0};
        demod_.execute(close, 0);
    }
    int rc() const { return rc_; }

  private:
    ChipLink& demod_;
    int rc_;
};

}  // namespace

// Milliseconds from the steady clock, which never runs backwards, and a thread sleep.
DriverTiming real_driver_timing() {
    return {[] {
                return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
            },
            [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }};
}

// Default addresses until sw_init replaces them; the satellite tuner and LNB get a CTS timeout of
// 0 because only their register calls are used.
KiroFrontEnd::KiroFrontEnd(DriverTiming timing)
    : timing_(std::move(timing)),
      demod_(0xC8, kDemodCtsMs),
      ter_tuner_(0xC0, kTunerCtsMs),
      sat_tuner_(0xC6, 0),
      lnb_(0x10, 0) {}

void KiroFrontEnd::trace(const std::string& line, bool user) const {
    if (trace_) trace_(line, user);
}

// All four links share the bridge and a pointer to this object's timing_.
void KiroFrontEnd::attach_bridge(BridgeIo* bridge) {
    Guard guard(mutex_);
    bridge_ = bridge;
    for (ChipLink* l : {&demod_, &ter_tuner_, &sat_tuner_, &lnb_}) l->attach(bridge, &timing_);
}

// Decided from the revision letter start_chips reads; it gates every diag command and skips
// firmware loading.
bool KiroFrontEnd::diagnostics() const {
    return demod_id_.revision == char(diag::kEmulatedRevision);
}

// Addresses that are zero or odd are rejected, since the links shift the 8-bit address right to
// get the 7-bit one. The rebuilt links lose their bridge, so attach_bridge runs again; the
// recursive mutex allows that nested lock. powered_ false makes the next switch_to_standard run
// start_chips, and mode_standard_ -1 makes read_status fail until a mode is set.
int KiroFrontEnd::sw_init(const BoardConfig& config) {
    Guard guard(mutex_);
    auto valid = [](uint8_t a) { return a != 0 && (a & 1) == 0; };
    if (!bridge_ || !valid(config.demod_address) || !valid(config.ter_tuner_address) ||
        !valid(config.sat_tuner_address) || !valid(config.lnb_address))
        return -1;
    board_ = config;
    demod_ = ChipLink(config.demod_address, kDemodCtsMs);
    ter_tuner_ = ChipLink(config.ter_tuner_address, kTunerCtsMs);
    sat_tuner_ = ChipLink(config.sat_tuner_address, 0);
    lnb_ = ChipLink(config.lnb_address, 0);
    attach_bridge(bridge_);
    configured_ = true;
    powered_ = false;
    standard_ = sc::kDvbT2;
    mode_standard_ = -1;
    negotiating_ = have_request_ = false;
    return 0;
}

int KiroFrontEnd::load_firmware() {
    // The emulated part and an empty folder skip the patch. A missing file is only traced, and the
    // demodulator runs without it.
    if (diagnostics() || board_.firmware_folder.empty()) return 0;
    const std::string name = firmware_file_name(demod_id_.revision, demod_id_.part,
                                                demod_id_.rom_major, demod_id_.rom_minor);
    const std::string path = board_.firmware_folder + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        trace("Firmware: " + path + " not found; the demodulator runs on its ROM", true);
        return 0;
    }
    constexpr std::streamsize kMaxPatch = 1 << 20;
    std::vector<uint8_t> bytes;
    char c;
    while (in.get(c) && std::streamsize(bytes.size()) <= kMaxPatch) bytes.push_back(uint8_t(c));
    std::string why;
    const auto patch =
        bytes.size() > size_t(kMaxPatch) ? std::nullopt : parse_firmware_patch(bytes, &why);
    if (!patch) {
        trace("Firmware: " + path + " is not a firmware patch (" +
                  (why.empty() ? std::string("too large") : why) + ")",
              true);
        return driver_error::kBadFirmware;
    }
    // Each command waits for CTS with a one-byte response; the first failure stops the download
    // and its code is returned.
    for (const auto& cmd : patch->commands)
        if (const int rc = demod_.execute(cmd, 1); rc != 0) {
            trace("Firmware: download failed (" + std::to_string(rc) + ")", true);
            return rc;
        }
    trace("Firmware: " + path + " loaded");
    return 0;
}

// The terrestrial tuner sits behind the demodulator's gate, so the demodulator must already be
// powered. It is powered up, its part information is traced, then it leaves the bootloader, each
// step waiting for CTS.
int KiroFrontEnd::start_ter_tuner() {
    Gate gate(demod_);
    if (gate.rc() != 0) return gate.rc();
    const uint8_t power_up[] = {tt::kPowerUp, 0x00, 0x0C, 0x00, 0x00, 0x01, 0x01, 0x01,
                                0x01,         0x01, 0x01, 0x02, 0x00, 0x00, 0x01};
    if (const int rc = ter_tuner_.execute(power_up, 1); rc != 0) return rc;
    std::vector<uint8_t> r;
    const uint8_t part[] = {tt::kPartInfo};
    if (const int rc = ter_tuner_.execute(part, 13, r); rc != 0) return rc;
    char line[64];
    std::snprintf(line, sizeof line, "TER tuner Si21%d-%c%c%c", r[2], r[1], r[3], r[4]);
    trace(line);
    const uint8_t boot[] = {tt::kExitBootloader, 0x01};
    return ter_tuner_.execute(boot, 1);
}

int KiroFrontEnd::start_sat_tuner() {
    const uint8_t wake[] = {st::kControlStart};
    return sat_tuner_.write_registers(st::kRegControl, wake);
}

// The order matters. Clocks are set up, then power-up, then part information is stored in
// demod_id_, which load_firmware and diagnostics() read. The patch goes in before the bootloader
// exit, followed by the revision trace and tri-stated output. Then come the terrestrial tuner
// through the gate, the satellite tuner, and the LNB supply switched off. powered_ is cleared
// first and set only at the end, so any failure leaves the board unpowered and the next switch
// starts again.
int KiroFrontEnd::start_chips() {
    powered_ = false;
    const uint8_t clocks[] = {dc::kPowerUp, dc::kPowerUpClocks,
                              0x00,         0x0C,
                              0x00,         0x0D,
                              0x16,         0x00,
                              0x00,         0x00,
                              0x00,         0x00,
                              0x00};
    if (const int rc = demod_.execute(clocks, 0); rc != 0) return rc;
    const uint8_t power_up[] = {dc::kPowerUp, dc::kPowerUpStart, 0x01, 0x0F, 0x00, 0x20, 0x20,
                                0x01};
    if (const int rc = demod_.execute(power_up, 1); rc != 0) return rc;
    std::vector<uint8_t> r;
    const uint8_t part[] = {dc::kPartInfo};
    if (const int rc = demod_.execute(part, dc::kPartInfoLength, r); rc != 0) return rc;
    demod_id_ = {char(r[1]), r[2], char(r[3]), char(r[4])};
    char line[64];
    std::snprintf(line, sizeof line, "Demodulator Si21%d-%c%c%c", r[2], r[1], r[3], r[4]);
    trace(line);
    if (const int rc = load_firmware(); rc != 0) return rc;
    const uint8_t boot[] = {dc::kExitBootloader, 0x01};
    if (const int rc = demod_.execute(boot, 1); rc != 0) return rc;
    const uint8_t rev[] = {dc::kGetRevision};
    if (const int rc = demod_.execute(rev, dc::kRevisionLength, r); rc != 0) return rc;
    std::snprintf(line, sizeof line, "Demodulator firmware %c.%c.%d", r[6], r[7], r[8]);
    trace(line);
    if (const int rc = demod_.set_property(dc::kSetProperty, dc::kPropTsMode, dc::kTsTristate))
        return rc;
    if (const int rc = start_ter_tuner(); rc != 0) return rc;
    if (const int rc = start_sat_tuner(); rc != 0) return rc;
    const uint8_t lnb_off[] = {chip::lnb::kOff, board_.lnb_data2};
    if (const int rc = lnb_.write_registers(chip::lnb::kRegData1, lnb_off); rc != 0) return rc;
    powered_ = true;
    ts_mode_ = 0;
    return 0;
}

// The mode property is the standard's modulation nibble ORed with a bandwidth code: DVB-T at 8 MHz
// gives 0x20 | 0x08 = 0x28, and satellite always uses the fixed satellite code. mode_standard_
// records what the demodulator is set to, which can differ from standard_ during auto-detection.
int KiroFrontEnd::set_mode(int standard, int bandwidth_hz) {
    const StandardWire* w = wire(standard);
    if (!w) return driver_error::kBadArgument;
    const uint16_t bw =
        is_satellite(standard) ? dc::kModeSatBandwidth : bandwidth_code(bandwidth_hz);
    const int rc = demod_.set_property(dc::kSetProperty, dc::kPropMode, uint16_t(w->mode | bw));
    if (rc == 0) mode_standard_ = standard;
    return rc;
}

// Returns 1 on success and 0 on failure, not a driver code. Before sw_init it does nothing; the
// sleep code powers down, and an unknown code fails. Chips start on full_init or when unpowered,
// any negotiation is dropped, and terrestrial standards start at 8 MHz.
int KiroFrontEnd::switch_to_standard(int code, bool full_init) {
    Guard guard(mutex_);
    if (!configured_) return 0;
    if (code == sc::kSleep) return sleep() == 0 ? 1 : 0;
    if (!wire(code)) return 0;
    if (full_init || !powered_) {
        if (const int rc = start_chips(); rc != 0) {
            trace("Front end start failed (" + std::to_string(rc) + ")");
            return 0;
        }
    }
    negotiating_ = have_request_ = false;
    if (set_mode(code, is_terrestrial(code) ? 8'000'000 : 0) != 0) return 0;
    standard_ = code;
    return 1;
}

// Satellite tuners are programmed by direct register writes, terrestrial and cable tuners by gated
// commands. Negative frequencies are clamped to 0.
int KiroFrontEnd::program_tuner(const LockRequest& r) {
    if (is_satellite(r.standard)) {
        // RF = (integer + fraction / 2^17) x crystal: the integer in the
        // first register, the 17 fraction bits over the next three.
        const uint64_t khz = uint64_t(std::max(0, r.frequency));
        // For example, 1,200,000 kHz over the 27,000 kHz crystal gives integer 44, capped at 255
        // when written. The fraction is (1,200,000 × 2^17 / 27,000) & 0x1FFFF = 58254. Its bits
        // 16..9 and 8..1 fill two registers, and bit 0 becomes the top bit of the fourth, beside
        // the flag bits.
        const uint64_t n = khz / st::kXtalKhz;
        const uint32_t frac = uint32_t(((khz << 17) / st::kXtalKhz) & 0x1FFFF);
        const uint8_t pll[] = {uint8_t(std::min<uint64_t>(n, 0xFF)), uint8_t(frac >> 9),
                               uint8_t(frac >> 1), uint8_t((frac << 7) | st::kPllFractionFlag)};
        if (const int rc = sat_tuner_.write_registers(st::kRegPll, pll); rc != 0) return rc;
        // Channel filter: 135 % of the symbol rate and a margin, 4 to 40 MHz, steps of 211 kHz.
        int bw_khz = r.symbol_rate_bps / 1000 * 135 / 200;
        // Half of 135 % of the symbol rate, plus 6 MHz below 6.5 MS/s, plus 2 MHz, clamped to
        // 4..40 MHz. For 27,500,000 S/s that is 18,562 + 2000 = 20,562 kHz.
        if (r.symbol_rate_bps < 6'500'000) bw_khz += 6000;
        bw_khz = std::clamp(bw_khz + 2000, 4000, 40000);
        // Rounded to the nearest of bw × 127 / 21100: 20,562 kHz gives register value 124.
        const uint8_t filter[] = {uint8_t((bw_khz * 127 + 10550) / 21100)};
        if (const int rc = sat_tuner_.write_registers(st::kRegBandwidth, filter); rc != 0)
            return rc;
        const uint8_t fine[] = {st::kFineTuneOn};
        if (const int rc = sat_tuner_.write_registers(st::kRegFineTune, fine); rc != 0) return rc;
        const uint8_t start[] = {st::kControlStart};
        return sat_tuner_.write_registers(st::kRegControl, start);
    }
    Gate gate(demod_);
    if (gate.rc() != 0) return gate.rc();
    // Cable always uses the 8 MHz filter code and DVB-T/T2 use the request's bandwidth. The
    // frequency in Hz goes low byte first into bytes 4..7.
    const bool cable = r.standard == sc::kDvbC;
    const uint8_t mode = uint8_t((cable ? tt::kSystemCable : tt::kSystemTer) |
                                 bandwidth_code(cable ? 8'000'000 : r.bandwidth_hz));
    if (const int rc = ter_tuner_.set_property(tt::kSetProperty, tt::kPropMode, mode); rc != 0)
        return rc;
    const uint32_t f = uint32_t(std::max(0, r.frequency));
    const uint8_t tune[] = {
        tt::kTune,       0x00, 0x00, 0x00, uint8_t(f), uint8_t(f >> 8), uint8_t(f >> 16),
        uint8_t(f >> 24)};
    return ter_tuner_.execute(tune, 1);
}

// Uses the standard argument, not r.standard, so lock_to_carrier can try the alternative with the
// same request. The order is tuner, demodulator mode, per-standard properties, then restart; a
// failing step returns its code and no restart is sent.
int KiroFrontEnd::start_acquisition(const LockRequest& r, int standard) {
    LockRequest q = r;
    q.standard = standard;
    if (const int rc = program_tuner(q); rc != 0) return rc;
    if (const int rc = set_mode(standard, r.bandwidth_hz); rc != 0) return rc;
    int rc = 0;
    switch (standard) {
        case sc::kDvbC:
            // Symbol rates are sent in kS/s, truncated: 6,875,000 S/s becomes 6875.
            rc = demod_.set_property(dc::kSetProperty, dc::kPropCableConstellation,
                                     constellation_to_chip(r.constellation));
            if (rc == 0)
                rc = demod_.set_property(dc::kSetProperty, dc::kPropCableSymbolRate,
                                         uint16_t(r.symbol_rate_bps / 1000));
            break;
        case sc::kDvbT:
            // stream 1 selects the low-priority hierarchy stream; anything else selects high
            // priority.
            rc = demod_.set_property(dc::kSetProperty, dc::kPropTerHierarchy,
                                     uint16_t(r.stream == 1 ? 1 : 0));
            break;
        case sc::kDvbT2: {
            const int plp = r.plp;
            // A negative PLP sends id 0 with second byte 0; a non-negative one is sent with 1. A
            // request lock mode of 0 falls back to the mode stored by t2_lock_mode.
            const uint8_t select[] = {dc::kT2PlpSelect, uint8_t(plp < 0 ? 0 : plp),
                                      uint8_t(plp < 0 ? 0 : 1)};
            rc = demod_.execute(select, 1);
            if (rc == 0)
                rc = demod_.set_property(dc::kSetProperty, dc::kPropT2Mode,
                                         uint16_t(r.t2_lock_mode ? r.t2_lock_mode : t2_mode_));
            break;
        }
        case sc::kDvbS:
            rc = demod_.set_property(dc::kSetProperty, dc::kPropSSymbolRate,
                                     uint16_t(r.symbol_rate_bps / 1000));
            break;
        case sc::kDvbS2: {
            rc = demod_.set_property(dc::kSetProperty, dc::kPropS2SymbolRate,
                                     uint16_t(r.symbol_rate_bps / 1000));
            const uint8_t select[] = {dc::kS2StreamSelect, 0, 0};  // every stream
            if (rc == 0) rc = demod_.execute(select, 1);
            break;
        }
        default:
            return driver_error::kBadArgument;
    }
    if (rc != 0) return rc;
    const uint8_t restart[] = {dc::kRestart};
    return demod_.execute(restart, 1);
}

// Sends the standard's status command and returns the flags byte (0..255) or the execute error;
// the whole response stays in r for the caller.
int KiroFrontEnd::status_flags(int standard, std::vector<uint8_t>& r) {
    const StandardWire* w = wire(standard);
    if (!w) return driver_error::kBadArgument;
    const uint8_t cmd[] = {w->status_command, 0x01};
    if (const int rc = demod_.execute(cmd, w->status_length, r); rc != 0) return rc;
    return r[dc::kStatusFlags];
}

// One poll step of a lock. A request that differs in standard, frequency, bandwidth or symbol
// rate, or any call while not negotiating, starts a fresh acquisition; a repeated request
// continues the running one. It returns 1 when locked, 0 when timed out or cancelled, the elapsed
// ms (at least 2) while negotiating, and negative on failure.
int KiroFrontEnd::lock_to_carrier(const LockRequest& r) {
    std::unique_lock guard(mutex_);
    if (!powered_ || !wire(r.standard)) return -1;
    const bool same =
        negotiating_ && r.standard == request_.standard && r.frequency == request_.frequency &&
        r.bandwidth_hz == request_.bandwidth_hz && r.symbol_rate_bps == request_.symbol_rate_bps;
    if (!same) {
        request_ = r;
        have_request_ = true;
        tried_alternative_ = false;
        negotiating_ = false;
        if (const int rc = start_acquisition(r, r.standard); rc != 0) {
            trace("Lock: start failed (" + std::to_string(rc) + ")");
            // A positive start error becomes -1 so it cannot be read as progress or lock.
            return rc < 0 ? rc : -1;
        }
        negotiating_ = true;
        started_ms_ = now_ms();
    }
    // Other users of the front end (the status poll) go on meanwhile.
    guard.unlock();
    // While this sleeps unlocked, read_status and the seek can run.
    timing_.sleep_ms(kPollSliceMs);
    guard.lock();
    // negotiating_ may have been cleared meanwhile, e.g. by sleep(), switch_to_standard or a seek;
    // that ends this call with 0.
    if (!powered_ || !negotiating_) return 0;
    std::vector<uint8_t> resp;
    const int flags = status_flags(mode_standard_, resp);
    if (flags < 0) {
        negotiating_ = false;
        return flags;
    }
    last_flags_ = flags;
    // Lock needs both the carrier and the locked flag. standard_ takes the standard actually
    // acquired, which may be the alternative.
    if ((flags & (dc::kFlagCarrier | dc::kFlagLocked)) == (dc::kFlagCarrier | dc::kFlagLocked)) {
        negotiating_ = false;
        standard_ = mode_standard_;
        plp_ = r.plp;
        return 1;
    }
    const int64_t elapsed = now_ms() - started_ms_;
    // Before the timeout the elapsed ms is returned, never below 2 so it cannot be mistaken for 0
    // or 1. The timeout belongs to the standard now being tried: DVB-T gets 2000 ms, then DVB-T2
    // gets another 3000 ms if auto-detection switches.
    if (elapsed < lock_timeout_ms(mode_standard_)) return int(std::max<int64_t>(2, elapsed));
    const bool automatic = is_terrestrial(r.standard) ? ter_auto_ : sat_auto_;
    const int other = alternative(r.standard);
    // The alternative is tried once per request. Its timer restarts, and the first attempt's
    // elapsed time is returned; if starting it fails, the call ends with 0.
    if (automatic && other >= 0 && !tried_alternative_) {
        tried_alternative_ = true;
        if (start_acquisition(r, other) == 0) {
            started_ms_ = now_ms();
            return int(std::max<int64_t>(2, elapsed));
        }
    }
    negotiating_ = false;
    return 0;
}

// Satellite levels cannot be read here. The value is the tuner's status byte as signed dBm; on any
// failure rssi keeps what was passed in, which read_status relies on for its floor default.
int KiroFrontEnd::read_rssi(int standard, int& rssi) {
    if (is_satellite(standard)) return driver_error::kUnavailable;
    Gate gate(demod_);
    if (gate.rc() != 0) return gate.rc();
    std::vector<uint8_t> r;
    const uint8_t cmd[] = {tt::kStatus, 0x00};
    if (const int rc = ter_tuner_.execute(cmd, tt::kStatusLength, r); rc != 0) return rc;
    rssi = int8_t(r[tt::kStatusRssi]);
    return 0;
}

// The 16-bit little-endian count from bytes 1..2 is added to a 64-bit running total; because the
// read restarts the chip's count, nothing is added twice.
int KiroFrontEnd::poll_uncorrectable() {
    std::vector<uint8_t> r;
    // Second byte 1: the count restarts after the read.
    const uint8_t cmd[] = {dc::kUncorrectable, 0x01};
    if (const int rc = demod_.execute(cmd, 3, r); rc != 0) return rc;
    const unsigned n = unsigned(r[2]) << 8 | r[1];
    if (n != 0xFFFF) uncorrectable_ += n;  // 0xFFFF: a known bogus answer
    return 0;
}

// Only for a powered demodulator reporting the emulated revision. The diag command byte is put in
// front of the sub-command and its arguments.
int KiroFrontEnd::diag(std::vector<uint8_t> command, int length, std::vector<uint8_t>& r) {
    if (!powered_) return -1;
    if (!diagnostics()) return driver_error::kUnavailable;
    command.insert(command.begin(), diag::kCommand);
    return demod_.execute(command, length, r);
}

// Fills s from scratch each call and fails with -1 when unpowered or before any mode is set. It
// reads the status flags, tuner RSSI and AGC byte, plus request fields when a request exists.
// Extended fields come only from the emulated part. Error rates and SQI are filled only when
// locked; otherwise sqi stays -1.
int KiroFrontEnd::read_status(FrontEndStatus& s) {
    Guard guard(mutex_);
    s = FrontEndStatus{};
    s.standard = standard_;
    if (!powered_ || !wire(mode_standard_)) return -1;
    const int sd = mode_standard_;
    std::vector<uint8_t> r;
    const int flags = status_flags(sd, r);
    if (flags < 0) return flags;
    const bool carrier = (flags & dc::kFlagCarrier) != 0;
    const bool locked = carrier && (flags & dc::kFlagLocked) != 0;
    // The floor default stays when the tuner cannot be read, as for satellite; there the extended
    // status, when present, supplies the level.
    s.rssi = kTunerFloorDbm;
    read_rssi(sd, s.rssi);
    std::vector<uint8_t> a;
    const uint8_t agc[] = {dc::kSatAgc, 0, 0, 0, 0, 0};
    if (demod_.execute(agc, 3, a) == 0) s.if_agc = a[1];
    if (have_request_) {
        s.tuned_frequency = request_.frequency;
        // A request without a bandwidth is reported as 8 MHz.
        s.bandwidth_hz = request_.bandwidth_hz ? request_.bandwidth_hz : 8'000'000;
        s.symbol_rate = request_.symbol_rate_bps;
        s.stream = request_.stream;
    }
    std::vector<uint8_t> x;
    // ext is true only on the emulated part.
    const bool ext = diag({diag::kExtendedStatus}, diag::ext::kLength, x) == 0;
    if (ext && is_satellite(sd)) s.rssi = int8_t(x[diag::ext::kSatRssi]);
    s.sqi = -1;
    if (carrier) {
        // The low 6 bits are the constellation, and for DVB-S2 bit 7 is the pilots flag. Unknown
        // chip codes become 0.
        const int c = constellation_from_chip(r[dc::kStatusConstellation] & 0x3F);
        s.constellation = c < 0 ? 0 : c;
        s.ssi = ssi_percent(s.rssi, required_cn_db(s.constellation));
        if (sd == sc::kDvbS2) s.pilots = r[dc::kStatusConstellation] >> 7;
        // The code rate comes from byte 12 for DVB-T2 and byte 9 for satellite, masked to 5 bits
        // for DVB-S2 and 4 bits otherwise. DVB-T and DVB-C get it only from the extended status.
        const int cr_at = sd == sc::kDvbT2   ? dc::kStatusT2CodeRate
                          : is_satellite(sd) ? dc::kStatusSatCodeRate
                                             : -1;
        if (cr_at >= 0) {
            const int cr = code_rate_from_chip(r[size_t(cr_at)] & (sd == sc::kDvbS2 ? 0x1F : 0x0F));
            s.code_rate = s.code_rate_hp = cr < 0 ? 0 : cr;
        }
    }
    if (ext) {
        namespace e = diag::ext;
        s.extended = true;
        s.freq_offset = s16(x, e::kFreqOffset);
        s.timing_offset = s16(x, e::kTimingOffset);
        s.fft_mode = x[e::kFft];
        s.guard_interval = x[e::kGuard];
        s.hierarchy = x[e::kHierarchy];
        if (sd == sc::kDvbT || sd == sc::kDvbC) s.code_rate = s.code_rate_hp = x[e::kCodeRateHp];
        s.code_rate_lp = x[e::kCodeRateLp];
        s.vco_code = u16(x, e::kVcoCode);
        if (sd == sc::kDvbT2) {
            s.t2_rotated = x[e::kT2Rotated];
            s.t2_short_frame = x[e::kT2Frame];
            s.t2_num_plp = x[e::kT2NumPlp];
            s.t2_pilot_pattern = x[e::kT2PilotPattern];
            s.t2_bw_ext = x[e::kT2BwExt];
            s.t2_version = x[e::kT2Version];
            s.t2_system_id = u16(x, e::kT2SystemId);
            s.t2_profile = x[e::kT2Profile];
            s.t2_tx_mode = x[e::kT2TxMode];
            s.t2_fef_present = x[e::kT2FefPresent];
            s.t2_cell_id = u16(x, e::kT2CellId);
            s.t2_network_id = u16(x, e::kT2NetworkId);
        }
        // With extended status, pilots are reported on for everything except DVB-S2, which keeps
        // its status bit.
        if (!is_satellite(sd) || sd == sc::kDvbS) s.pilots = 1;
    }
    if (!locked) return 0;
    s.demod_lock = s.fec_lock = 1;
    if (standard_ != sd) standard_ = sd;
    s.standard = standard_;
    // C/N arrives in quarter dB: 60 gives 15.0 dB.
    s.c_n = r[dc::kStatusCnr] / 4.0;
    std::vector<uint8_t> b;
    const uint8_t ber[] = {dc::kBer, 0x00};
    if (demod_.execute(ber, 3, b) == 0) {
        // Byte 2 is the mantissa and byte 1 the exponent: 3 and 5 give 3e-5.
        s.ber = from_mantissa(b[2], b[1]);
        mantissa_exponent(s.ber, s.ber_mant, s.ber_exp);
    }
    // Every locked status read adds to the uncorrectable total; the reported count is clamped to
    // INT32_MAX.
    if (poll_uncorrectable() == 0) s.uncorrs = int(std::min<uint64_t>(uncorrectable_, INT32_MAX));
    if (ext) {
        namespace e = diag::ext;
        s.per_mant = x[e::kPerMantissa];
        s.per_exp = x[e::kPerExponent];
        s.per = from_mantissa(s.per_mant, s.per_exp);
        if (sd == sc::kDvbS2) {
            s.fer_mant = x[e::kFerMantissa];
            s.fer_exp = x[e::kFerExponent];
            s.fer = from_mantissa(s.fer_mant, s.fer_exp);
        }
    }
    // SQI comes from the C/N margin over what the constellation needs, together with the BER.
    s.sqi = sqi_percent(s.c_n - required_cn_db(s.constellation), s.ber);
    return 0;
}

// Only 0, 13 and 18 V are accepted. volts_ is recorded once the write succeeds, even if a fault is
// found afterwards. Off returns at once; other voltages wait 120 ms, then check the overload and
// voltage-fault bits of the first status byte.
int KiroFrontEnd::sat_voltage(int volts) {
    Guard guard(mutex_);
    namespace l = chip::lnb;
    uint8_t data1;
    switch (volts) {
        case 0:
            data1 = l::kOff;
            break;
        case 13:
            data1 = l::kVolts13;
            break;
        case 18:
            data1 = l::kVolts18;
            break;
        default:
            return driver_error::kBadArgument;
    }
    const uint8_t regs[] = {data1, board_.lnb_data2};
    if (const int rc = lnb_.write_registers(l::kRegData1, regs); rc != 0) return rc;
    volts_ = volts;
    if (volts == 0) return 0;
    timing_.sleep_ms(kLnbSettleMs);
    std::vector<uint8_t> status;
    if (const int rc = lnb_.read_registers(l::kRegStatus, l::kStatusLength, status); rc != 0)
        return rc;
    if (status[0] & (l::kStatusOverload | l::kStatusVoltageFault)) {
        trace("LNB supply fault, status 0x" + std::to_string(status[0]));
        return driver_error::kLnbFault;
    }
    return 0;
}

int KiroFrontEnd::sat_tone(int on) {
    Guard guard(mutex_);
    // Enable, continuous tone, end of sequence; no message.
    const uint8_t flags = uint8_t(0x01 | (on ? 0x02 : 0x00) | 0x10);
    const uint8_t cmd[] = {dc::kDiseqc, flags, 0, 0, 0, 0, 0, 0};
    const int rc = demod_.execute(cmd, 1);
    if (rc == 0) tone_ = on ? 1 : 0;
    return rc;
}

int KiroFrontEnd::select_plp(int plp_id) {
    Guard guard(mutex_);
    // -1 sends id 0 with second byte 0, and 0..255 sends the id with 1; plp_ changes only on
    // success.
    if (plp_id < -1 || plp_id > 255) return driver_error::kBadArgument;
    const uint8_t cmd[] = {dc::kT2PlpSelect, uint8_t(plp_id < 0 ? 0 : plp_id),
                           uint8_t(plp_id < 0 ? 0 : 1)};
    const int rc = demod_.execute(cmd, 1);
    if (rc == 0) plp_ = plp_id;
    return rc;
}

// Read by lock_to_carrier when the first standard times out; returns the new setting.
int KiroFrontEnd::ter_auto_detect(int on) {
    Guard guard(mutex_);
    ter_auto_ = on ? 1 : 0;
    return ter_auto_;
}

int KiroFrontEnd::sat_auto_detect(int on) {
    Guard guard(mutex_);
    sat_auto_ = on ? 1 : 0;
    return sat_auto_;
}

// Sets the chip property at once and stores the mode for later acquisitions whose request carries
// 0. Returns the mode or the error.
int KiroFrontEnd::t2_lock_mode(int mode) {
    Guard guard(mutex_);
    if (mode < 0 || mode > 2) return driver_error::kBadArgument;
    if (const int rc = demod_.set_property(dc::kSetProperty, dc::kPropT2Mode, uint16_t(mode));
        rc != 0)
        return rc;
    t2_mode_ = mode;
    return mode;
}

// Only mode 3 turns on parallel output into the bridge's GPIF, in the order property, clock,
// control lines, reading. If any step fails, the previous mode is kept and returned, and earlier
// steps stay as they are. Every other mode switches GPIF off, tri-states the output, and is
// recorded whatever those calls return.
int KiroFrontEnd::ts_mode(int mode) {
    Guard guard(mutex_);
    if (!powered_ || !bridge_) return -1;
    double r = 0;
    std::string msg;
    if (mode == 3) {
        // Parallel output with its clock into the controller's GPIF: clock,
        // control lines, then reading.
        if (demod_.set_property(dc::kSetProperty, dc::kPropTsMode,
                                dc::kTsClockAuto | dc::kTsParallel) != 0 ||
            bridge_->configure("-gpif_clk", "on", 0, r, msg) != 0 ||
            bridge_->command("gpif", "CTL_Enable", 0, r, msg) != 0 ||
            bridge_->configure("-gpif", "on", 0, r, msg) != 0)
            return ts_mode_;
    } else {
        bridge_->configure("-gpif", "off", 0, r, msg);
        demod_.set_property(dc::kSetProperty, dc::kPropTsMode, dc::kTsTristate);
    }
    ts_mode_ = mode;
    return ts_mode_;
}

int KiroFrontEnd::tuner_i2c_passthrough(bool open) {
    Guard guard(mutex_);
    const uint8_t cmd[] = {dc::kPowerUp, dc::kI2cGate, uint8_t(open ? 1 : 0)};
    return demod_.execute(cmd, 0);
}

// Needs power, a known standard and stop ≥ start. The step is the one given, else the bandwidth,
// else 8 MHz. Satellite ranges are kHz, so 8,000,000 Hz becomes 8000, never below 1. negotiating_
// is cleared so the first try starts fresh.
int KiroFrontEnd::channel_seek_init(const SeekRange& range) {
    Guard guard(mutex_);
    if (!powered_ || range.range_stop < range.range_start || !wire(standard_)) return -1;
    seek_ = range;
    const bool sat = is_satellite(standard_);
    if (seek_.step <= 0) seek_.step = range.bandwidth_hz ? range.bandwidth_hz : kSeekStepHz;
    // Satellite ranges are in kHz; the step is given in Hz.
    if (sat) seek_.step = std::max(1, seek_.step / 1000);
    seek_frequency_ = range.range_start;
    seek_last_found_ = -1;
    seek_active_ = true;
    seek_abort_ = false;
    negotiating_ = false;
    return 0;
}

// Terrestrial seeks need no symbol rate, so there is one try with 0. Otherwise the common rates
// within [min, max] are used, or all of them when max ≤ 0, and min alone when none fit. Satellite
// 20,000,000..28,000,000, for example, gives 27.5, 22, 27 and 23 MS/s.
std::vector<int> KiroFrontEnd::seek_rates(int family) const {
    std::vector<int> rates;
    if (is_terrestrial(family)) return {0};
    const bool sat = is_satellite(family);
    const std::span<const int> common =
        sat ? std::span<const int>(kCommonSatRates) : std::span<const int>(kCommonCableRates);
    for (int k : common)
        if (seek_.symbol_rate_max <= 0 ||
            (k * 1000 >= seek_.symbol_rate_min && k * 1000 <= seek_.symbol_rate_max))
            rates.push_back(k * 1000);
    if (rates.empty()) rates.push_back(seek_.symbol_rate_min);
    return rates;
}

// The offset in kHz from the extended status; nullopt on the real part or on any read failure.
std::optional<int> KiroFrontEnd::carrier_offset_khz() {
    std::vector<uint8_t> x;
    if (diag({diag::kExtendedStatus}, diag::ext::kLength, x) != 0) return std::nullopt;
    return s16(x, diag::ext::kFreqOffset);
}

// Runs one lock attempt with the caller's lock released, since lock_to_carrier takes the lock
// itself. negotiating_ is cleared first so the attempt starts fresh even if it repeats the last
// request. While no carrier has been seen, the attempt is dropped 200 ms after it started; once a
// carrier shows, it waits for lock or timeout. An abort wins over any result.
KiroFrontEnd::SeekTry KiroFrontEnd::seek_try(std::unique_lock<std::recursive_mutex>& guard,
                                             LockRequest& r) {
    negotiating_ = false;
    // Each wait lets the status poll in.
    guard.unlock();
    int rc = lock_to_carrier(r);
    bool carrier = false;
    // A short look for a carrier before waiting for lock.
    while (rc > 1 && !seek_abort_) {
        {
            Guard g(mutex_);
            carrier = carrier || (last_flags_ & dc::kFlagCarrier) != 0;
            if (!carrier && now_ms() - started_ms_ >= kSeekDwellMs) break;
        }
        rc = lock_to_carrier(r);
    }
    guard.lock();
    negotiating_ = false;
    carrier = carrier || (last_flags_ & dc::kFlagCarrier) != 0;
    if (seek_abort_) return SeekTry::Aborted;
    if (rc == 1) return SeekTry::Locked;
    return carrier ? SeekTry::Carrier : SeekTry::Nothing;
}

// Resumes from seek_frequency_, which is advanced before each try, so each call reports at most
// one channel and the next call continues after it. At each frequency the rates are tried in
// order. No carrier moves to the next frequency, a carrier without lock moves to the next rate,
// and a lock reports the channel.
int KiroFrontEnd::channel_seek_next(SeekEntry& found) {
    std::unique_lock guard(mutex_);
    const int family = standard_;
    const bool sat = is_satellite(family);
    const std::vector<int> rates = seek_rates(family);
    while (seek_active_ && !seek_abort_ && seek_frequency_ <= seek_.range_stop) {
        const int frequency = int(seek_frequency_);
        seek_frequency_ += seek_.step;
        // The progress callback runs without the lock.
        if (seek_.progress) {
            guard.unlock();
            seek_.progress(frequency);
            guard.lock();
        }
        LockRequest r;
        r.standard = family;
        r.frequency = frequency;
        r.bandwidth_hz = is_terrestrial(family) ? seek_.bandwidth_hz : 0;
        r.constellation = constellation::kQamAuto;
        r.plp = -1;
        r.t2_lock_mode = t2_mode_;
        bool retuned = false;
        for (size_t k = 0; k < rates.size(); ++k) {
            r.standard = family;
            r.symbol_rate_bps = rates[k];
            const SeekTry t = seek_try(guard, r);
            if (t == SeekTry::Aborted) return kSeekEnd;
            if (t == SeekTry::Nothing) break;  // nothing on air here
            if (t == SeekTry::Carrier) {
                // A carrier off the step: once, on it, with the same rate.
                const std::optional<int> off = retuned ? std::nullopt : carrier_offset_khz();
                const int window = sat ? kSatRetuneKhz : kRetuneKhz;
                if (off && std::abs(*off) > window) {
                    r.frequency += *off * (sat ? 1 : 1000);
                    retuned = true;
                    --k;
                }
                continue;
            }
            FrontEndStatus s;
            read_status(s);
            // The carrier where the demodulator found it.
            const int at = r.frequency + (s.extended ? s.freq_offset * (sat ? 1 : 1000) : 0);
            const int same = sat ? kSatRetuneKhz : kRetuneKhz * 1000;
            // A lock within 250 kHz (2000 kHz for satellite) of the last reported channel is the
            // same carrier reached from a neighbouring step, so it is skipped.
            if (seek_last_found_ >= 0 && std::abs(at - seek_last_found_) <= same) break;
            // For satellite, the next step then starts at least half the occupied width above it:
            // 27,500,000 S/s × 1.35 / 2 = 18,562 kHz.
            seek_last_found_ = at;
            // A satellite carrier is wide: the next steps start past it.
            if (sat)
                seek_frequency_ = std::max<int64_t>(
                    seek_frequency_, at + int64_t(r.symbol_rate_bps * kSatOccupancy / 2 / 1000));
            found = {};
            found.standard = s.standard;
            found.frequency = at;
            found.bandwidth_hz = r.bandwidth_hz;
            found.symbol_rate = r.symbol_rate_bps;
            found.constellation = s.constellation;
            found.stream = s.stream;
            found.t2_profile = s.t2_profile;
            // 13 V is what tune sets for polarisation 1, so it maps back to 1; band mirrors the
            // tone.
            found.polarisation = volts_ == 13 ? 1 : 0;
            found.band = tone_;
            return kSeekFound;
        }
    }
    return kSeekEnd;
}

// Stops later channel_seek_next calls from searching; nothing is sent to the chips.
int KiroFrontEnd::channel_seek_end() {
    Guard guard(mutex_);
    seek_active_ = false;
    return 0;
}

int KiroFrontEnd::read_mer(double& mer_db) {
    Guard guard(mutex_);
    std::vector<uint8_t> r;
    if (const int rc = diag({diag::kMerCber}, diag::kMerCberLength, r); rc != 0) return rc;
    // Valid byte 1 must be set and the current mode terrestrial. MER arrives in 0.1 dB, so 235
    // gives 23.5.
    if (!r[1] || !is_terrestrial(mode_standard_)) return -1;
    mer_db = u16(r, 2) / 10.0;
    return 0;
}

// Uses the same response as read_mer: mantissa in byte 4, exponent in byte 5.
int KiroFrontEnd::read_cber(int& mantissa, int& exponent) {
    Guard guard(mutex_);
    std::vector<uint8_t> r;
    if (const int rc = diag({diag::kMerCber}, diag::kMerCberLength, r); rc != 0) return rc;
    if (!r[1]) return -1;
    mantissa = r[4];
    exponent = r[5];
    return 0;
}

// Polls first so the count includes the chip's latest; reset clears the running total after it is
// read.
int KiroFrontEnd::uncorrectable_count(bool reset) {
    Guard guard(mutex_);
    if (!powered_) return -1;
    if (const int rc = poll_uncorrectable(); rc != 0) return rc;
    const int n = int(std::min<uint64_t>(uncorrectable_, INT32_MAX));
    if (reset) uncorrectable_ = 0;
    return n;
}

int KiroFrontEnd::read_t2_fef(T2FefInfo& fef) {
    Guard guard(mutex_);
    std::vector<uint8_t> r;
    if (const int rc = diag({diag::kFef}, diag::kFefLength, r); rc != 0) return rc;
    if (!r[1]) return -1;
    // Type is byte 2, the 32-bit little-endian length starts at byte 3, and the repetition is byte
    // 7.
    fef = {r[2], int(u32(r, 3)), r[7]};
    return 0;
}

int KiroFrontEnd::read_plp_info(int plp_index, PlpInfo& info) {
    Guard guard(mutex_);
    if (plp_index < 0 || plp_index > 255) return driver_error::kBadArgument;
    std::vector<uint8_t> r;
    if (const int rc = diag({diag::kPlpInfo, uint8_t(plp_index)}, diag::kPlpLength, r); rc != 0)
        return rc;
    if (!r[1]) return -1;
    // The field order follows response bytes 2..19, one byte each.
    int* fields[] = {&info.plp_id,
                     &info.plp_type,
                     &info.group_id_msb,
                     &info.group_id_lsb,
                     &info.payload_type,
                     &info.code_rate,
                     &info.constellation,
                     &info.rotation,
                     &info.fec_type,
                     &info.num_blocks_max_msb,
                     &info.num_blocks_max_lsb,
                     &info.frame_interval_msb,
                     &info.frame_interval_lsb,
                     &info.time_il_length_msb,
                     &info.time_il_length_lsb,
                     &info.time_il_type,
                     &info.plp_mode,
                     &info.static_flag};
    for (size_t k = 0; k < std::size(fields); ++k) *fields[k] = r[2 + k];
    return 0;
}

// Returns the 16-bit value from response bytes 2..3, so 0..65535, or an error; the address goes
// low byte first.
int KiroFrontEnd::read_register(int address) {
    Guard guard(mutex_);
    if (!powered_) return -1;
    if (address < 0 || address > 0xFFFF) return driver_error::kBadArgument;
    std::vector<uint8_t> r;
    const uint8_t cmd[] = {0x15, 0x00, uint8_t(address), uint8_t(address >> 8)};
    if (const int rc = demod_.execute(cmd, 4, r); rc != 0) return rc;
    return u16(r, 2);
}

int KiroFrontEnd::iq_capture_setup(int capture_point) {
    Guard guard(mutex_);
    if (capture_point < 0 || capture_point > 255) return driver_error::kBadArgument;
    std::vector<uint8_t> r;
    return diag({diag::kIqSetup, uint8_t(capture_point)}, 1, r);
}

int KiroFrontEnd::read_iq_sample(int32_t& i, int32_t& q) {
    Guard guard(mutex_);
    std::vector<uint8_t> r;
    if (const int rc = diag({diag::kIqSample}, diag::kIqLength, r); rc != 0) return rc;
    i = s16(r, 1);
    q = s16(r, 3);
    return 0;
}

// Returns 0 with a cleared profile when the response marks no valid echoes, and 1 once filled.
// Each echo is three bytes: an int16 location, then an amplitude byte.
int KiroFrontEnd::read_echoes(EchoProfile& echoes) {
    Guard guard(mutex_);
    echoes = {};
    std::vector<uint8_t> r;
    if (const int rc = diag({diag::kEchoes}, diag::kEchoLength, r); rc != 0) return rc;
    if (!r[1]) return 0;
    for (int n = 0; n < kEchoCount; ++n) {
        echoes.location_us[size_t(n)] = s16(r, 2 + 3 * n);
        echoes.amplitude[size_t(n)] = r[size_t(4 + 3 * n)];
    }
    return 1;
}

int KiroFrontEnd::read_equalizer(EqualizerProfile& eq) {
    Guard guard(mutex_);
    eq = {};
    std::vector<uint8_t> r;
    if (const int rc = diag({diag::kEqualizer}, diag::kEqualizerLength, r); rc != 0) return rc;
    // The count byte is capped at the profile's capacity, and the taps are int16 from byte 2;
    // returns the tap count.
    eq.count = std::min<int>(r[1], kMaxEqualizerTaps);
    for (int t = 0; t < eq.count; ++t) eq.coefficient[size_t(t)] = s16(r, 2 + 2 * t);
    return eq.count;
}

// The real part has no spectrum command, so its spectrum is stepped instead. The emulated part is
// read in chunks of 50 bins, with the first bin sent as 16-bit little-endian; each bin is an int8
// offset and a level byte.
int KiroFrontEnd::read_spectrum(bool terrestrial, Spectrum& spectrum) {
    Guard guard(mutex_);
    if (!diagnostics()) return spectrum_by_stepping(spectrum);
    std::vector<uint8_t> r;
    for (int first = 0; first < kSpectrumBins; first += diag::kSpectrumChunk) {
        const int rc = diag(
            {diag::kSpectrum, uint8_t(terrestrial ? 1 : 0), uint8_t(first), uint8_t(first >> 8)},
            diag::kSpectrumLength, r);
        if (rc != 0) return rc;
        for (int k = 0; k < diag::kSpectrumChunk && first + k < kSpectrumBins; ++k) {
            spectrum.offset_mhz[size_t(first + k)] = int8_t(r[size_t(2 + 2 * k)]);
            spectrum.level[size_t(first + k)] = r[size_t(3 + 2 * k)];
        }
    }
    return 0;
}

// The terrestrial tuner stepped across the channel, its RSSI read at each
// step: levels in dB above the tuner's floor. The tuner's channel filter
// smooths the shape; the satellite tuner has no level to read.
int KiroFrontEnd::spectrum_by_stepping(Spectrum& spectrum) {
    // Needs a request and a non-satellite standard; cable or a missing bandwidth use 8 MHz. The
    // span is in whole MHz and always odd: 8 MHz gives 2 × 4 + 1 = 9, so 91 points from 4.5 MHz
    // below the request to 4.5 MHz above, 100 kHz apart.
    if (!powered_ || !have_request_) return -1;
    if (is_satellite(request_.standard)) return driver_error::kUnavailable;
    const int bw = request_.standard == sc::kDvbC || request_.bandwidth_hz <= 0
                       ? 8'000'000
                       : request_.bandwidth_hz;
    const int span_mhz = 2 * (bw / 2'000'000) + 1;
    const int points = span_mhz * kSpectrumStepsPerMhz + 1;
    std::vector<int> level(size_t(points), 0);
    LockRequest step = request_;
    for (int p = 0; p < points; ++p) {
        step.frequency =
            request_.frequency - span_mhz * 500'000 + p * (1'000'000 / kSpectrumStepsPerMhz);
        if (const int rc = program_tuner(step); rc != 0) return rc;
        int rssi = kTunerFloorDbm;
        if (const int rc = read_rssi(step.standard, rssi); rc != 0) return rc;
        level[size_t(p)] = std::max(0, rssi - kTunerFloorDbm);
    }
    // After the sweep each bin takes the point nearest its centre, clamped into range.
    program_tuner(request_);  // back where the demodulator listens
    for (int k = 0; k < kSpectrumBins; ++k) {
        const double x = -span_mhz / 2.0 + (k + 0.5) * span_mhz / kSpectrumBins;
        spectrum.offset_mhz[size_t(k)] = int(std::lround(x));
        const int p = std::clamp(int(std::lround((x + span_mhz / 2.0) * kSpectrumStepsPerMhz)), 0,
                                 points - 1);
        spectrum.level[size_t(k)] = level[size_t(p)];
    }
    return 0;
}

// Without power, only the standard is marked. Otherwise the output goes off, the terrestrial tuner
// goes to standby (the gate closes again at the block's end), the satellite tuner sleeps and the
// LNB goes off. Then the demodulator powers down, and its result alone is returned. All
// acquisition state is cleared so the next switch_to_standard restarts the chips.
int KiroFrontEnd::sleep() {
    Guard guard(mutex_);
    if (!powered_) {
        standard_ = sc::kSleep;
        return 0;
    }
    ts_mode(0);
    {
        Gate gate(demod_);
        const uint8_t standby[] = {tt::kStandby, 0x00};
        ter_tuner_.execute(standby, 1);
    }
    const uint8_t sat_sleep[] = {uint8_t(st::kControlStart | st::kControlSleep)};
    sat_tuner_.write_registers(st::kRegControl, sat_sleep);
    sat_voltage(0);
    const uint8_t down[] = {dc::kPowerDown};
    const int rc = demod_.execute(down, 0);
    powered_ = false;
    negotiating_ = have_request_ = false;
    standard_ = sc::kSleep;
    mode_standard_ = -1;
    return rc;
}

}  // namespace zentrio::frontend
