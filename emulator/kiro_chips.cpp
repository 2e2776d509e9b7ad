/*
 * Emulates the receiver's I2C chips. The terrestrial tuner and the demodulator work by command and
 * response: each write runs a command and stores an answer, and the next read returns it, padded
 * with zeros. The satellite tuner and LNB supply are register files reached through a register
 * pointer. On a restart command the demodulator gathers frequency, LNB voltage and its own
 * properties into TuneParams for the model, and later status and diagnostic commands report what
 * the model reads out. The demodulator must be powered, then leave its bootloader, before it
 * accepts normal commands.
 */
#include "emulator/kiro_chips.h"

#include <algorithm>
#include <cmath>

#include "frontend/driver/chip_protocol.h"
#include "frontend/driver/diagnostics_protocol.h"
#include "frontend/driver/signal_quality.h"
#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::emulator {
namespace {

namespace dc = frontend::chip::demod;
namespace tt = frontend::chip::ter_tuner;
namespace st = frontend::chip::sat_tuner;
namespace ln = frontend::chip::lnb;
namespace dg = frontend::diag;
namespace sc = frontend::standard;

// The get-property command shares the set-property case in execute and answers the current value
// without storing anything.
constexpr uint8_t kGetProperty = 0x15;
// The level an unpowered terrestrial tuner reports, whatever frequency it was given.
constexpr double kNoSignalDbm = -100;

// Little-endian 16-bit store; a negative value goes out in two's complement, so -5 becomes FB FF.
void put16(std::vector<uint8_t>& r, size_t at, int v) {
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(uint16_t(v) >> 8);
}
void put32(std::vector<uint8_t>& r, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) r[at + k] = uint8_t(v >> (8 * k));
}

// Bytes beyond the response read as zero, and response bytes beyond n are dropped, so any read
// length succeeds.
void fill(const std::vector<uint8_t>& response, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = i < response.size() ? response[i] : 0;
}

// Mode-property modulation nibble to standard.
struct ModeStandard {
    uint16_t mode;
    int standard;
    // The command that asks for this standard's status; execute matches unknown commands against
    // it.
    uint8_t status_command;
    // Length of the answer to that status command.
    int status_length;
};
// Both lookups take the first row that matches, in this order.
constexpr ModeStandard kModes[] = {
    {dc::kModeT, sc::kDvbT, dc::kStatusT, dc::kStatusLengthT},
    {dc::kModeC, sc::kDvbC, dc::kStatusC, dc::kStatusLengthC},
    {dc::kModeT2, sc::kDvbT2, dc::kStatusT2, dc::kStatusLengthT2},
    {dc::kModeS, sc::kDvbS, dc::kStatusS, dc::kStatusLengthS},
    {dc::kModeS2, sc::kDvbS2, dc::kStatusS2, dc::kStatusLengthS2},
};

// The low nibble of the mode property counts whole MHz, except code 2, which means 1.7 MHz; code 8
// gives 8,000,000 Hz.
int bandwidth_hz(uint16_t code) {
    return code == 0x02 ? 1'700'000 : int(code) * 1'000'000;
}

// BER as the chip answers it: mantissa (0..255) and exponent.
void ber_bytes(double ber, uint8_t& mantissa, uint8_t& exponent) {
    int m = 0, e = 0;
    frontend::mantissa_exponent(ber, m, e);
    // A mantissa or exponent that does not fit a byte is clamped, not wrapped.
    mantissa = uint8_t(std::clamp(m, 0, 255));
    exponent = uint8_t(std::clamp(e, 0, 255));
}

}  // namespace

// ---- terrestrial tuner ----

bool TerTunerChip::write(const uint8_t* c, size_t n) {
    // An empty write keeps the pending response.
    if (n == 0) return true;
    // The default answer is a bare clear-to-send byte; only commands that return data replace it.
    response_ = {frontend::chip::kCts};
    switch (c[0]) {
        case tt::kPowerUp:
            powered_ = true;
            return true;
        case tt::kPartInfo:
            response_ = {frontend::chip::kCts, 'A', 51, '1', '0', 0, 0, 0, 0, 0, 0, 0, 0};
            return true;
        case tt::kExitBootloader:
        case tt::kStandby:
            return true;
        case tt::kSetProperty:
            // Too-short set-property and tune commands break out to the error answer instead of
            // reading past n.
            if (n < 6) break;
            // The property number (bytes 2-3) and value (bytes 4-5) are both little-endian.
            properties_[uint16_t(c[2] | c[3] << 8)] = uint16_t(c[4] | c[5] << 8);
            return true;
        case tt::kTune:
            if (n < 8) break;
            // Bytes 4 to 7 hold the frequency little-endian: 00 5A 62 02 gives 0x02625A00, which
            // is 40,000,000 Hz.
            frequency_hz_ =
                int64_t(c[4]) | int64_t(c[5]) << 8 | int64_t(c[6]) << 16 | int64_t(c[7]) << 24;
            return true;
        case tt::kStatus: {
            response_.assign(tt::kStatusLength, 0);
            response_[0] = frontend::chip::kCts;
            const double level = powered_ ? model_.level_at(frequency_hz_) : kNoSignalDbm;
            // The level is clamped to -128..0 dBm, rounded and stored as a signed byte: -62.6 dBm
            // becomes -63, byte 0xC1.
            response_[tt::kStatusRssi] =
                uint8_t(int8_t(std::lround(std::clamp(level, -128.0, 0.0))));
            return true;
        }
        default:
            break;
    }
    // An unknown or short command still acknowledges on the bus; the failure shows only as the
    // error bit in the answer.
    response_ = {uint8_t(frontend::chip::kCts | frontend::chip::kError)};
    return true;
}

// With the response cleared, the next read falls back to a lone clear-to-send byte.
void TerTunerChip::power_lost() {
    powered_ = false;
    frequency_hz_ = 0;
    properties_.clear();
    response_.clear();
}

bool TerTunerChip::read(const uint8_t*, size_t, uint8_t* out, size_t n) {
    fill(response_.empty() ? std::vector<uint8_t>{frontend::chip::kCts} : response_, out, n);
    return true;
}

// ---- satellite tuner ----

bool SatTunerChip::write(const uint8_t* bytes, size_t n) {
    if (n == 0) return true;
    // The first byte selects the register, wrapped into the register file; later bytes fill
    // successive registers, wrapping at the end.
    pointer_ = bytes[0] % regs_.size();
    for (size_t i = 1; i < n; ++i) {
        regs_[pointer_] = bytes[i];
        pointer_ = (pointer_ + 1) % regs_.size();
    }
    // The PLL locks at once.
    regs_[st::kRegStatus] |= st::kPllLocked;
    return true;
}

bool SatTunerChip::read(const uint8_t* index, size_t index_size, uint8_t* out, size_t n) {
    // Only the last index byte selects the register, and the pointer advances past the bytes read,
    // so a read without index continues where the last one stopped.
    if (index_size > 0) pointer_ = index[index_size - 1] % regs_.size();
    for (size_t i = 0; i < n; ++i) {
        out[i] = regs_[pointer_];
        pointer_ = (pointer_ + 1) % regs_.size();
    }
    return true;
}

int64_t SatTunerChip::frequency_khz() const {
    // A 17-bit fraction: regs_[1] gives bits 16 to 9, regs_[2] bits 8 to 1 and the top bit of
    // regs_[3] bit 0.
    const uint64_t frac = uint64_t(regs_[1]) << 9 | uint64_t(regs_[2]) << 1 | (regs_[3] >> 7);
    // Whole crystal multiples from regs_[0], plus the fraction scaled by the crystal and rounded
    // by adding half of 2^17 before the shift; a fraction of 65536 adds about half a crystal.
    return int64_t(regs_[0]) * st::kXtalKhz + int64_t((frac * st::kXtalKhz + (1u << 16)) >> 17);
}

// ---- LNB supply ----

bool LnbChip::write(const uint8_t* bytes, size_t n) {
    if (n == 0) return true;
    pointer_ = bytes[0] % regs_.size();
    for (size_t i = 1; i < n; ++i) {
        regs_[pointer_] = bytes[i];
        pointer_ = (pointer_ + 1) % regs_.size();
    }
    return true;
}

bool LnbChip::read(const uint8_t* index, size_t index_size, uint8_t* out, size_t n) {
    // The index sets the pointer, but reading does not advance it, so reads without index keep
    // starting at the same register.
    if (index_size > 0) pointer_ = index[index_size - 1] % regs_.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t at = (pointer_ + i) % regs_.size();
        // While fault_ is set the status register reads as overload; registers below kRegData1
        // read zero, the rest read back what was written.
        out[i] = at == ln::kRegStatus && fault_ ? ln::kStatusOverload
                 : at < ln::kRegData1           ? 0
                                                : regs_[at];
    }
    return true;
}

// Only the exact 13 V and 18 V codes in the first data register count; any other value reports 0.
int LnbChip::volts() const {
    switch (regs_[ln::kRegData1]) {
        case ln::kVolts13:
            return 13;
        case ln::kVolts18:
            return 18;
        default:
            return 0;
    }
}

// ---- demodulator ----

DemodChip::DemodChip(DemodModel& model, const TerTunerChip& ter, const SatTunerChip& sat,
                     const LnbChip& lnb, DemodIdentity identity, DemodFaults faults)
    : model_(model), ter_(ter), sat_(sat), lnb_(lnb), identity_(identity), faults_(faults) {}

// Back to unpowered and in the bootloader: gate closed, no properties, no PLP chosen (-1), tone
// off and no patch lines.
void DemodChip::power_lost() {
    powered_ = running_ = gate_ = false;
    properties_.clear();
    response_.clear();
    patch_lines_ = 0;
    plp_ = -1;
    tone_ = 0;
}

// Every answer starts with a status byte set here: clear-to-send, plus the error bit under the
// error_bit fault, or zero under never_cts, which wins over error_bit.
void DemodChip::answer(std::vector<uint8_t> response) {
    if (response.empty()) response.push_back(0);
    response[0] = frontend::chip::kCts;
    if (faults_.error_bit) response[0] |= frontend::chip::kError;
    if (faults_.never_cts) response[0] = 0;
    response_ = std::move(response);
}

// The error bit is forced on even without the error_bit fault; under never_cts the byte is the
// error bit alone.
void DemodChip::refuse() {
    answer({0});
    response_[0] |= frontend::chip::kError;
}

// Unset properties read as zero.
uint16_t DemodChip::property(uint16_t number) const {
    const auto it = properties_.find(number);
    return it == properties_.end() ? 0 : it->second;
}

int DemodChip::mode_standard() const {
    // The high nibble of the mode property picks the standard and the low nibble the bandwidth; -1
    // when no row matches, which makes restart refuse.
    const uint16_t mode = property(dc::kPropMode) & 0xF0;
    for (const ModeStandard& m : kModes)
        if (m.mode == mode) return m.standard;
    return -1;
}

bool DemodChip::write(const uint8_t* c, size_t n) {
    if (n == 0) return true;
    // Every write acknowledges on the bus; a rejected command leaves an error answer for the next
    // read.
    if (!execute(c, n)) refuse();
    return true;
}

bool DemodChip::execute(const uint8_t* c, size_t n) {
    // Power-up works in any state: byte 1 picks opening or closing the I2C gate from byte 2,
    // starting the chip, or setting clocks; any other sub-command is refused.
    if (c[0] == dc::kPowerUp && n >= 2) {
        if (c[1] == dc::kI2cGate && n >= 3) {
            gate_ = c[2] != 0;
        } else if (c[1] == dc::kPowerUpStart) {
            powered_ = true;
            // Starting again sends a running chip back to its bootloader.
            running_ = false;
        } else if (c[1] != dc::kPowerUpClocks) {
            return false;
        }
        answer({0});
        return true;
    }
    // Until powered, every other command is refused.
    if (!powered_) return false;
    // Part info answers both in the bootloader and when running.
    if (c[0] == dc::kPartInfo) {
        std::vector<uint8_t> r(dc::kPartInfoLength, 0);
        r[1] = uint8_t(identity_.revision);
        r[2] = uint8_t(identity_.part);
        r[3] = uint8_t(identity_.rom_major);
        r[4] = uint8_t(identity_.rom_minor);
        answer(std::move(r));
        return true;
    }
    // In the bootloader every command but exit counts as one patch line and is acknowledged
    // without checking its content.
    if (!running_) {
        if (c[0] == dc::kExitBootloader) {
            running_ = true;
        } else {
            ++patch_lines_;  // a line of a firmware patch
        }
        answer({0});
        return true;
    }
    switch (c[0]) {
        case dc::kGetRevision: {
            std::vector<uint8_t> r(dc::kRevisionLength, 0);
            r[6] = uint8_t(identity_.rom_major);
            r[7] = uint8_t(identity_.rom_minor);
            // Byte 8 reads 2 once any patch line was loaded, else 1.
            r[8] = uint8_t(patch_lines_ > 0 ? 2 : 1);
            answer(std::move(r));
            return true;
        }
        case dc::kPowerDown:
            // Power-down tells the model that power was lost but keeps the properties and the gate
            // state, unlike power_lost.
            powered_ = running_ = false;
            model_.power_lost();
            answer({0});
            return true;
        case dc::kSetProperty:
        case kGetProperty: {
            // Both commands answer the value held before any set, in bytes 2-3; a set then needs
            // the new value in bytes 4-5.
            if (n < 4) return false;
            const uint16_t number = uint16_t(c[2] | c[3] << 8);
            std::vector<uint8_t> r(4, 0);
            put16(r, 2, property(number));
            if (c[0] == dc::kSetProperty) {
                if (n < 6) return false;
                properties_[number] = uint16_t(c[4] | c[5] << 8);
                if (number == dc::kPropTsMode)
                    model_.set_ts_output((properties_[number] & 0x0F) == dc::kTsParallel);
            }
            answer(std::move(r));
            return true;
        }
        case dc::kRestart: {
            // Restart reads the tuners, the LNB supply and the properties as they are now; an
            // unknown mode is refused.
            const int sd = mode_standard();
            if (sd < 0) return false;
            TuneParams p;
            p.standard = sd;
            // Satellite standards take the satellite tuner's kHz value, the others the terrestrial
            // tuner's Hz value.
            p.frequency = frontend::is_satellite(sd) ? sat_.frequency_khz() : ter_.frequency_hz();
            p.bandwidth_hz = bandwidth_hz(property(dc::kPropMode) & 0x0F);
            const uint16_t sr = sd == sc::kDvbC    ? property(dc::kPropCableSymbolRate)
                                : sd == sc::kDvbS  ? property(dc::kPropSSymbolRate)
                                : sd == sc::kDvbS2 ? property(dc::kPropS2SymbolRate)
                                                   : 0;
            // The symbol-rate property counts thousands: 6900 becomes 6,900,000 for DVB-C, and
            // terrestrial standards get 0.
            p.symbol_rate = int(sr) * 1000;
            p.constellation =
                frontend::constellation_from_chip(uint8_t(property(dc::kPropCableConstellation)));
            p.t2_mode = property(dc::kPropT2Mode);
            p.plp = plp_;
            p.lnb_volts = lnb_.volts();
            p.tone = tone_;
            model_.tune(p);
            answer({0});
            return true;
        }
        case dc::kT2PlpSelect:
            if (n < 3) return false;
            // A non-zero byte 2 selects the PLP in byte 1; zero clears the choice back to -1.
            plp_ = c[2] ? c[1] : -1;
            answer({0});
            return true;
        case dc::kS2StreamSelect:
            answer({0});
            return true;
        case dc::kBer: {
            const Readout ro = model_.readout();
            std::vector<uint8_t> r(3, 0);
            // BER reads zero while unlocked; the mantissa goes to byte 2 and the exponent to byte
            // 1.
            ber_bytes(ro.locked ? ro.ber : 0, r[2], r[1]);
            answer(std::move(r));
            return true;
        }
        case dc::kUncorrectable: {
            std::vector<uint8_t> r(3, 0);
            // Bit 0 of byte 1, when present, goes to the model; the count is capped at 0xFFFE.
            put16(r, 1, std::min(model_.uncorrectable(n >= 2 && (c[1] & 1)), 0xFFFE));
            answer(std::move(r));
            return true;
        }
        case dc::kSatAgc: {
            const Readout ro = model_.readout();
            std::vector<uint8_t> r(3, 0);
            // With no signal seen the byte stays 0; otherwise it falls 2.5 per dB: -50 dBm gives
            // 150, -80 dBm 225, and +10 dBm or more clamps to 0.
            if (ro.seen)
                r[1] = uint8_t(
                    std::clamp(int(std::lround(150 - (ro.seen->level_dbm + 50) * 2.5)), 0, 255));
            answer(std::move(r));
            return true;
        }
        case dc::kDiseqc:
            if (n < 2) return false;
            // Only bit 1 of byte 1 is kept, as the tone the next restart passes on.
            tone_ = (c[1] >> 1) & 1;
            answer({0});
            return true;
        case dg::kCommand:
            // Diagnostics exist only when the revision equals the emulated one; any other revision
            // refuses them.
            if (identity_.revision != char(dg::kEmulatedRevision) || n < 2) return false;
            diagnostic(c, n);
            return true;
        default:
            // Any other command is a status request if a table row names it, answered at that
            // row's length.
            for (const ModeStandard& m : kModes) {
                if (m.status_command == c[0]) {
                    status(m.standard, m.status_length);
                    return true;
                }
            }
            return false;
    }
}

void DemodChip::status(int standard, int length) {
    std::vector<uint8_t> r(size_t(length), 0);
    // A status request for a standard other than the set mode returns zeros of the right length.
    if (standard == mode_standard()) {
        const Readout ro = model_.readout();
        // The carrier flag needs both a seen signal and a carrier; constellation and code rate
        // also need a channel.
        if (ro.seen && ro.carrier) r[dc::kStatusFlags] = dc::kFlagCarrier;
        if (ro.channel && ro.carrier) {
            const ChannelSpec& ch = *ro.channel;
            r[dc::kStatusConstellation] = frontend::constellation_to_chip(ch.constellation);
            // DVB-S2 pilots set the top bit of the constellation byte.
            if (standard == sc::kDvbS2 && ch.pilots) r[dc::kStatusConstellation] |= 0x80;
            const uint8_t cr = frontend::code_rate_to_chip(ch.code_rate);
            // The T2 code rate is written only when the answer reaches that field.
            if (standard == sc::kDvbT2 && length > dc::kStatusT2CodeRate)
                r[dc::kStatusT2CodeRate] = cr;
            if (frontend::is_satellite(standard)) r[dc::kStatusSatCodeRate] = cr;
        }
        if (ro.locked) {
            r[dc::kStatusFlags] |= dc::kFlagLocked;
            // CNR in quarter dB, clamped to a byte: 12.3 dB gives 49.
            r[dc::kStatusCnr] = uint8_t(std::clamp(std::lround(ro.cn_db * 4), 0L, 255L));
        }
    }
    answer(std::move(r));
}

void DemodChip::diagnostic(const uint8_t* c, size_t n) {
    // Byte 2 is an optional argument, zero when absent.
    const uint8_t arg = n > 2 ? c[2] : 0;
    switch (c[1]) {
        case dg::kExtendedStatus: {
            namespace e = dg::ext;
            std::vector<uint8_t> r(e::kLength, 0);
            const Readout ro = model_.readout();
            // The level is rounded into a signed byte, -100 when nothing is seen.
            r[e::kSatRssi] = uint8_t(int8_t(ro.seen ? std::lround(ro.seen->level_dbm) : -100));
            // Where the carrier lies, once one is seen: a seek retunes to it.
            if (ro.seen) put16(r, e::kFreqOffset, ro.freq_offset_khz);
            // The channel fields stay zero until the model reports a channel.
            if (const ChannelSpec* ch = ro.channel) {
                put16(r, e::kTimingOffset, ro.timing_offset_ppm);
                r[e::kFft] = uint8_t(ch->fft_mode);
                r[e::kGuard] = uint8_t(ch->guard_interval);
                r[e::kHierarchy] = uint8_t(ch->hierarchy);
                r[e::kCodeRateHp] = uint8_t(ch->code_rate);
                r[e::kCodeRateLp] = uint8_t(ch->code_rate_lp);
                r[e::kT2Rotated] = uint8_t(ch->t2_rotated);
                r[e::kT2Frame] = uint8_t(ch->t2_frame);
                r[e::kT2NumPlp] = uint8_t(ch->plps.size());
                r[e::kT2PilotPattern] = uint8_t(ch->t2_pilot_pattern);
                r[e::kT2BwExt] = uint8_t(ch->t2_bw_ext);
                r[e::kT2Version] = uint8_t(ch->t2_version);
                put16(r, e::kT2SystemId, ch->t2_system_id);
                r[e::kT2Profile] = uint8_t(ch->t2_profile);
                r[e::kT2TxMode] = uint8_t(ch->t2_tx_mode);
                r[e::kT2FefPresent] = uint8_t(ch->fef_present);
                put16(r, e::kT2CellId, ch->t2_cell_id);
                put16(r, e::kT2NetworkId, ch->t2_network_id);
                int m = 0, x = 0;
                frontend::mantissa_exponent(ro.per, m, x);
                r[e::kPerMantissa] = uint8_t(m);
                r[e::kPerExponent] = uint8_t(x);
                frontend::mantissa_exponent(ro.fer, m, x);
                r[e::kFerMantissa] = uint8_t(m);
                r[e::kFerExponent] = uint8_t(x);
                // Valid follows the lock even when a channel is known.
                r[e::kValid] = ro.locked ? 1 : 0;
                const int64_t unit = frontend::is_satellite(ch->standard) ? 1 : 1000;
                // Terrestrial frequencies are divided by 1000 first, then taken modulo 4096:
                // 474,000,000 gives 474,000, which leaves 2960.
                put16(r, e::kVcoCode, int((ch->frequency / unit) % 4096));
            }
            answer(std::move(r));
            return;
        }
        case dg::kMerCber: {
            std::vector<uint8_t> r(dg::kMerCberLength, 0);
            double mer = 0;
            int m = 0, e = 0;
            if (model_.mer_cber(mer, m, e)) {
                r[1] = 1;
                // Byte 1 flags a value; the MER goes in tenths of a dB, so 23.47 gives 235.
                put16(r, 2, int(std::lround(mer * 10)));
                r[4] = uint8_t(m);
                r[5] = uint8_t(e);
            }
            answer(std::move(r));
            return;
        }
        case dg::kFef: {
            std::vector<uint8_t> r(dg::kFefLength, 0);
            frontend::T2FefInfo f;
            if (model_.fef(f)) {
                r[1] = 1;
                r[2] = uint8_t(f.type);
                // The FEF length is stored as 32 bits, little-endian, in bytes 3 to 6.
                put32(r, 3, uint32_t(f.length));
                r[7] = uint8_t(f.repetition);
            }
            answer(std::move(r));
            return;
        }
        case dg::kPlpInfo: {
            std::vector<uint8_t> r(dg::kPlpLength, 0);
            frontend::PlpInfo p;
            // The argument byte picks the PLP asked about.
            if (model_.plp_info(arg, p)) {
                r[1] = 1;
                const int fields[] = {p.plp_id,
                                      p.plp_type,
                                      p.group_id_msb,
                                      p.group_id_lsb,
                                      p.payload_type,
                                      p.code_rate,
                                      p.constellation,
                                      p.rotation,
                                      p.fec_type,
                                      p.num_blocks_max_msb,
                                      p.num_blocks_max_lsb,
                                      p.frame_interval_msb,
                                      p.frame_interval_lsb,
                                      p.time_il_length_msb,
                                      p.time_il_length_lsb,
                                      p.time_il_type,
                                      p.plp_mode,
                                      p.static_flag};
                // Eighteen fields, one byte each from byte 2 in the order listed; a wider value
                // keeps only its low byte.
                for (size_t k = 0; k < std::size(fields); ++k) r[2 + k] = uint8_t(fields[k]);
            }
            answer(std::move(r));
            return;
        }
        case dg::kIqSetup:
            model_.iq_setup(arg);
            answer({0});
            return;
        case dg::kIqSample: {
            std::vector<uint8_t> r(dg::kIqLength, 0);
            const IqPoint p = model_.iq_sample();
            put16(r, 1, std::clamp<int32_t>(p.i, -32768, 32767));
            put16(r, 3, std::clamp<int32_t>(p.q, -32768, 32767));
            answer(std::move(r));
            return;
        }
        case dg::kEchoes: {
            std::vector<uint8_t> r(dg::kEchoLength, 0);
            frontend::EchoProfile e;
            if (model_.echoes(e)) {
                r[1] = 1;
                // Each echo takes three bytes from byte 2, a 16-bit location then an amplitude
                // byte, so echo k starts at 2 + 3k.
                for (size_t k = 0; k < size_t(frontend::kEchoCount); ++k) {
                    put16(r, 2 + 3 * k, e.location_us[k]);
                    r[4 + 3 * k] = uint8_t(e.amplitude[k]);
                }
            }
            answer(std::move(r));
            return;
        }
        case dg::kEqualizer: {
            std::vector<uint8_t> r(dg::kEqualizerLength, 0);
            const frontend::EqualizerProfile eq = model_.equalizer();
            r[1] = uint8_t(eq.count);
            // Byte 1 holds the count and coefficient t sits at bytes 2 + 2t.
            for (size_t t = 0; t < size_t(eq.count); ++t) put16(r, 2 + 2 * t, eq.coefficient[t]);
            answer(std::move(r));
            return;
        }
        case dg::kSpectrum: {
            std::vector<uint8_t> r(dg::kSpectrumLength, 0);
            // Bytes 3-4 give this chunk's first bin, little-endian; without them the chunk starts
            // at bin 0.
            const int first = n > 4 ? c[3] | c[4] << 8 : 0;
            // The whole sweep is taken at its first chunk.
            if (first == 0) sweep_ = model_.spectrum(arg != 0);
            r[1] = 1;
            // Later chunks read the sweep taken at bin 0; the copy stops at kSpectrumBins, and
            // each bin takes two bytes from byte 2.
            for (int k = 0; k < dg::kSpectrumChunk && first + k < frontend::kSpectrumBins; ++k) {
                r[size_t(2 + 2 * k)] = uint8_t(int8_t(sweep_.offset_mhz[size_t(first + k)]));
                // The offset is a signed byte in MHz and the level is clamped to 0..255.
                r[size_t(3 + 2 * k)] = uint8_t(std::clamp(sweep_.level[size_t(first + k)], 0, 255));
            }
            answer(std::move(r));
            return;
        }
        default:
            // An unknown diagnostic gets the error answer.
            refuse();
            return;
    }
}

// A read before any command gets a one-byte status shaped by the fault settings.
bool DemodChip::read(const uint8_t*, size_t, uint8_t* out, size_t n) {
    if (response_.empty()) answer({0});
    fill(response_, out, n);
    return true;
}

}  // namespace zentrio::emulator
