/*
 * Models a receiver's demodulator against a channel plan. tune() picks the plan channel the
 * request matches, and any channel merely visible nearby. settle(), run lazily from the status
 * calls, turns the acquisition into a lock once the channel's lock time has passed, loading its
 * transport capture. The measurement calls derive C/N, error rates, constellation and spectrum
 * from the locked channel and its impairment timeline, which counts from the lock instant. Tuning
 * state sits under the shared recursive mutex; the stream calls use only stream_mutex_, and the
 * tuning side hands them the channel and playout at lock and takes them back in untune().
 */
#include "emulator/demod_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "emulator/rf_samples.h"
#include "frontend/driver/signal_quality.h"
#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::emulator {
namespace {

namespace sc = frontend::standard;
using Lock = std::lock_guard<std::recursive_mutex>;
using StreamLock = std::lock_guard<std::mutex>;

constexpr size_t kPacket = 188;
// readout() reports a carrier this long after tune(), even before lock.
constexpr int64_t kCarrierUs = 50'000;  // time until a present carrier is seen
// Level reported by level_at() for a frequency that no terrestrial or cable channel covers.
constexpr double kNoSignalDbm = -100;

// Acquisition time used when the channel sets no lock_time_ms of its own; standards not listed,
// including the satellite ones, take 400 ms.
int usual_lock_ms(int standard) {
    switch (standard) {
        case sc::kDvbT:
            return 300;
        case sc::kDvbT2:
            return 600;
        case sc::kDvbC:
            return 200;
        default:
            return 400;
    }
}

// BER falls tenfold for every 2.5 dB of margin above the lock threshold: 0 dB gives 2e-4 and 5 dB
// gives 2e-6. readout() zeroes anything below 1e-8, which is reached beyond about 10.75 dB.
double model_ber(double cn_rel) {
    return 2e-4 * std::pow(10.0, -cn_rel / 2.5);
}

// Margin over the lock threshold left while transport errors come.
constexpr double kFailingMarginDb = 0.5;
// Slow drift of a channel's C/N around the plan's value.
constexpr double kDriftDb = 0.3, kDriftPeriodS = 17;
// Cable channels are treated as 8 MHz wide, whatever their bandwidth_hz says.
constexpr int kCableWidthHz = 8'000'000;
// A satellite carrier occupies its symbol rate times the roll-off.
constexpr double kSatOccupancy = 1.35;

// Half the band a channel occupies, in its plan's frequency unit.
int64_t half_width(const ChannelSpec& ch) {
    // Satellite frequencies are in kHz, hence the division by 1000: 27,500,000 symbols/s gives
    // 27,500,000 × 1.35 / 2 / 1000 = 18,562 kHz either side. Terrestrial and cable frequencies are
    // in Hz, so they get half their width in Hz.
    if (frontend::is_satellite(ch.standard))
        return int64_t(ch.symbol_rate * kSatOccupancy / 2 / 1000);
    return (ch.standard == sc::kDvbC ? kCableWidthHz : ch.bandwidth_hz) / 2;
}

// The impairment of `kind` on the timeline of `ch` (locked at origin_us) at
// `now`; null when none.
const ImpairmentSpec* active_impairment(const ChannelSpec* ch, int64_t origin_us,
                                        ImpairmentSpec::Kind kind, int64_t now) {
    if (!ch) return nullptr;
    // Impairment times are seconds since the origin, so a timeline restarts at each new lock.
    const double t = double(now - origin_us) / 1e6;
    for (const ImpairmentSpec& i : ch->impairments)
        if (i.kind == kind && i.active_at(t)) return &i;
    return nullptr;
}

// True for equal codes, two terrestrial codes or two satellite codes, so visible() lets a request
// see a carrier of another standard in the same family.
bool same_family(int a, int b) {
    return a == b || (frontend::is_terrestrial(a) && frontend::is_terrestrial(b)) ||
           (frontend::is_satellite(a) && frontend::is_satellite(b));
}

}  // namespace

DemodModel::DemodModel(std::shared_ptr<const ChannelPlan> plan, EmulatorTime time,
                       std::shared_ptr<std::recursive_mutex> mutex)
    : plan_(std::move(plan)), time_(std::move(time)), mutex_(std::move(mutex)) {}

// Callers hold the firmware's mutex. This drops the acquisition, then takes the playout from the
// stream side under stream_mutex_, keeping the lock order mutex_ then stream_mutex_.
void DemodModel::untune() {
    channel_ = seen_ = nullptr;
    acquiring_ = locked_ = false;
    std::unique_ptr<TsPlayout> gone;  // freed after the stream side's lock
    {
        StreamLock s(stream_mutex_);
        stream_channel_ = nullptr;
        gone = std::move(playout_);
    }
}

// Returns the first plan channel the request would lock on. For satellite the channel must be
// within 5000 kHz; the LNB voltage selects polarisation (13 V gives 1, any other nonzero voltage
// 0, and 0 V never matches); the tone selects band 1; and the symbol rate must be within 2%. For
// the others the channel must be within 500 kHz, with exact terrestrial bandwidth. A T2 mode of 1
// or 2 requires profile 0 or 1. Cable needs symbol rate within 1% and the constellation unless it
// is -1.
const ChannelSpec* DemodModel::match(const TuneParams& r) const {
    for (const ChannelSpec& ch : plan_->channels) {
        if (ch.standard != r.standard) continue;
        if (frontend::is_satellite(ch.standard)) {
            if (std::abs(ch.frequency - r.frequency) > 5000) continue;
            if (r.lnb_volts == 0 || ch.polarisation != (r.lnb_volts == 13 ? 1 : 0)) continue;
            if (ch.band != (r.tone ? 1 : 0)) continue;
            if (std::abs(double(ch.symbol_rate) - r.symbol_rate) > ch.symbol_rate * 0.02) continue;
        } else {
            if (std::abs(ch.frequency - r.frequency) > 500'000) continue;
            if (frontend::is_terrestrial(ch.standard) && ch.bandwidth_hz != r.bandwidth_hz)
                continue;
            if (ch.standard == sc::kDvbT2 && r.t2_mode != 0 && ch.t2_profile != r.t2_mode - 1)
                continue;
            if (ch.standard == sc::kDvbC) {
                if (std::abs(double(ch.symbol_rate) - r.symbol_rate) > ch.symbol_rate * 0.01)
                    continue;
                if (r.constellation >= 0 && r.constellation != ch.constellation) continue;
            }
        }
        return &ch;
    }
    return nullptr;
}

// Looser than match(): any standard of the same family, anywhere within half the channel's
// occupied band, with polarisation and band still required for satellite. An 8 MHz DVB-T channel
// at 474,000,000 Hz is seen from 470 to 478 MHz, though match() accepts only ±500 kHz.
const ChannelSpec* DemodModel::visible(const TuneParams& r) const {
    for (const ChannelSpec& ch : plan_->channels) {
        if (!same_family(ch.standard, r.standard)) continue;
        if (frontend::is_satellite(ch.standard)) {
            if (r.lnb_volts == 0 || ch.polarisation != (r.lnb_volts == 13 ? 1 : 0)) continue;
            if (ch.band != (r.tone ? 1 : 0)) continue;
        }
        if (std::abs(ch.frequency - r.frequency) <= half_width(ch)) return &ch;
    }
    return nullptr;
}

bool DemodModel::start_stream(const ChannelSpec& ch, int64_t origin_us) {
    // A plan entry may force the stream to fail; the lock is then never reached and last_error()
    // reports its text.
    if (!ch.stream_error.empty()) {
        last_error_ = ch.stream_error;
        return false;
    }
    std::string why;
    // Loaded before the stream side's lock is taken: reading a capture
    // must not hold up a transfer.
    std::unique_ptr<TsPlayout> loaded =
        TsPlayout::load(ch.stream_path, ch.bitrate_bps, &why, ch.mux_rate_bps);
    if (!loaded) {
        last_error_ = why;
        return false;
    }
    // Only the handover itself runs under the stream lock.
    StreamLock s(stream_mutex_);
    playout_ = std::move(loaded);
    stream_channel_ = &ch;
    stream_origin_us_ = origin_us;
    // Emission is counted from the lock instant, so a first skip_to() skips what would have played
    // since then; next_drop_us_ of 0 lets a continuity drop come at once.
    last_emit_us_ = origin_us;
    next_drop_us_ = 0;
    return true;
}

// Replaces any earlier tuning, dropping the old lock and playout first. The acquisition clock
// restarts now even when nothing matches, so readout() can still report a seen carrier.
void DemodModel::tune(const TuneParams& p) {
    Lock l(*mutex_);
    untune();
    params_ = p;
    last_error_.clear();
    channel_ = match(p);
    seen_ = channel_ ? channel_ : visible(p);
    acquiring_ = true;
    lock_started_us_ = time_.now_us();
    if (!channel_) last_error_ = "no signal at the requested frequency";
}

// Moves the acquisition on to `now`: lock once the negotiation time is over.
void DemodModel::settle(int64_t now) {
    // Nothing happens before a tune, after the acquisition has finished, or when no channel
    // matched.
    if (!acquiring_ || !channel_) return;
    const int ms =
        channel_->lock_time_ms ? channel_->lock_time_ms : usual_lock_ms(channel_->standard);
    // The lock is dated at the target, not at the call that notices it. A DVB-T tune at 1,000,000
    // µs with no lock_time_ms locks at 1,300,000 µs even if first polled at 2,000,000, so the
    // impairment timeline does not depend on polling.
    const int64_t target = lock_started_us_ + int64_t(ms) * 1000;
    if (now < target) return;
    // Acquisition ends here whatever the outcome; a failed lock stays unlocked until the next
    // tune.
    acquiring_ = false;
    if (channel_->cn_db < required_cn_db(*channel_)) {
        last_error_ = "C/N too low to lock";
        return;
    }
    if (!start_stream(*channel_, target)) return;
    locked_ = true;
    lock_origin_us_ = target;
}

bool DemodModel::impairment_active(ImpairmentSpec::Kind kind, int64_t now,
                                   const ImpairmentSpec** which) const {
    const ImpairmentSpec* i =
        active_impairment(locked_ ? channel_ : nullptr, lock_origin_us_, kind, now);
    if (which) *which = i;
    return i != nullptr;
}

bool DemodModel::stream_impairment(ImpairmentSpec::Kind kind, int64_t now,
                                   const ImpairmentSpec** which) const {
    const ImpairmentSpec* i = active_impairment(stream_channel_, stream_origin_us_, kind, now);
    if (which) *which = i;
    return i != nullptr;
}

bool DemodModel::locked_at(int64_t now) const {
    // Lock also drops while the device is detached or a LockLoss impairment is active, and comes
    // back when these end, without a new acquisition.
    return locked_ && channel_ && (!device_ || device_->attached()) &&
           !impairment_active(ImpairmentSpec::Kind::LockLoss, now);
}

bool DemodModel::signal_locked() const {
    Lock l(*mutex_);
    const int64_t now = time_.now_us();
    // Status reads drive the acquisition, so this const query advances it too.
    const_cast<DemodModel*>(this)->settle(now);
    return locked_at(now);
}

const ChannelSpec* DemodModel::tuned_channel() const {
    Lock l(*mutex_);
    return locked_ ? channel_ : nullptr;
}

std::string DemodModel::last_error() const {
    Lock l(*mutex_);
    return last_error_;
}

double DemodModel::cn_now(int64_t now) const {
    // The path drifts a little over the seconds, as a real one does.
    const double t = double(now - lock_origin_us_) / 1e6;
    const double cn =
        channel_->cn_db + kDriftDb * std::sin(2 * std::numbers::pi * t / kDriftPeriodS);
    const double needed = required_cn_db(*channel_);
    // While transport errors are on, C/N is capped at 0.5 dB above the threshold, so every
    // margin-based figure falls with it.
    if (impairment_active(ImpairmentSpec::Kind::TransportError, now))
        return std::min(cn, needed + kFailingMarginDb);
    return cn;
}

double DemodModel::cn_rel(int64_t now) const {
    return cn_now(now) - required_cn_db(*channel_);
}

Readout DemodModel::readout() {
    Lock l(*mutex_);
    const int64_t now = time_.now_us();
    settle(now);
    Readout r;
    r.channel = channel_;
    r.seen = seen_;
    const ChannelSpec* ch = seen_;
    if (!ch) return r;
    // A carrier is reported 50 ms after tuning to a seen channel, or at once when locked.
    r.carrier = now - lock_started_us_ >= kCarrierUs || locked_;
    // Satellite frequencies are already in kHz; others are in Hz and are divided. A channel at
    // 474,000,000 Hz tuned at 473,800,000 gives 200 kHz, plus the plan's own offset.
    const int64_t delta = ch->frequency - params_.frequency;
    r.freq_offset_khz =
        int(frontend::is_satellite(ch->standard) ? delta : delta / 1000) + ch->freq_offset_khz;
    r.timing_offset_ppm = ch->timing_offset_ppm;
    // Unmatched or unlocked: only carrier and offsets are set, and the rates stay 0.
    if (!channel_ || !locked_at(now)) return r;
    r.locked = true;
    // The reported C/N gets Gaussian jitter with a 0.05 dB standard deviation; the rates use the
    // unjittered value.
    std::normal_distribution<double> wobble(0, 0.05);
    r.cn_db = cn_now(now) + wobble(rng_);
    const double rel = cn_rel(now);
    r.ber = model_ber(rel);
    if (r.ber < 1e-8) r.ber = 0;
    const ImpairmentSpec* te = nullptr;
    if (impairment_active(ImpairmentSpec::Kind::TransportError, now, &te)) {
        // During transport errors next_packet() marks one packet in `value`, so PER is its
        // reciprocal: a value of 100 gives 0.01.
        r.per = 1 / te->value;
    } else {
        // Otherwise PER is 0 beyond 1 dB of margin, 1e-4 at 1 dB and 1e-3 at 0 dB, rising tenfold
        // per dB below that and capped at 1.
        r.per = rel > 1 ? 0 : std::min(1.0, 1e-4 * std::pow(10.0, 1 - rel));
    }
    // FER is reported only for DVB-S2, at half the PER.
    if (ch->standard == sc::kDvbS2) r.fer = r.per / 2;
    return r;
}

double DemodModel::level_at(int64_t f) const {
    Lock l(*mutex_);
    // Satellite channels are skipped; the first terrestrial or cable channel whose band covers the
    // frequency gives its level.
    for (const ChannelSpec& ch : plan_->channels) {
        if (frontend::is_satellite(ch.standard)) continue;
        const int64_t half = (ch.standard == sc::kDvbC ? 8'000'000 : ch.bandwidth_hz) / 2;
        if (std::abs(ch.frequency - f) <= half) return ch.level_dbm;
    }
    return kNoSignalDbm;
}

int DemodModel::uncorrectable(bool reset) {
    // exchange reads and clears in one step, so a packet counted by the stream between the read
    // and the reset is not lost.
    return reset ? uncorrs_.exchange(0) : uncorrs_.load();
}

void DemodModel::set_ts_output(bool on) {
    StreamLock s(stream_mutex_);
    ts_output_ = on;
}

bool DemodModel::mer_cber(double& mer_db, int& mantissa, int& exponent) {
    Lock l(*mutex_);
    const int64_t now = time_.now_us();
    if (!locked_at(now)) return false;
    // MER is the current C/N less 0.4 dB, rounded to 0.1 dB.
    mer_db = std::round((cn_now(now) - 0.4) * 10) / 10;
    // Pre-correction BER: 1e-2 at 0 dB margin, tenfold less per 6 dB of margin, capped at 0.2;
    // below 1e-8 it is reported as zero.
    const double cber = std::min(0.2, 1e-2 * std::pow(10.0, -cn_rel(now) / 6));
    if (cber < 1e-8) {
        mantissa = exponent = 0;
        return true;
    }
    // value = mantissa / 10 / 10^exponent
    exponent = int(std::ceil(-std::log10(cber)));
    mantissa = int(std::lround(cber * std::pow(10.0, exponent + 1)));
    // Rounding can reach 100 just below a power of ten. 0.00999 gives exponent 3 and mantissa 100,
    // which is brought back to 10 with exponent 2, still 0.01.
    if (mantissa >= 100) {
        mantissa /= 10;
        --exponent;
    }
    return true;
}

bool DemodModel::fef(frontend::T2FefInfo& fef) {
    Lock l(*mutex_);
    // FEF data exists only for a locked DVB-T2 channel.
    if (!locked_at(time_.now_us()) || channel_->standard != sc::kDvbT2) return false;
    fef = {channel_->fef_type, channel_->fef_length, channel_->fef_repetition};
    return true;
}

bool DemodModel::plp_info(int index, frontend::PlpInfo& info) {
    Lock l(*mutex_);
    // index is a position in the channel's PLP list, not a PLP id.
    if (!locked_at(time_.now_us()) || channel_->standard != sc::kDvbT2 || index < 0 ||
        size_t(index) >= channel_->plps.size())
        return false;
    const PlpSpec& p = channel_->plps[size_t(index)];
    // Cleared first, so fields not set below read 0.
    info = {};
    info.plp_id = p.id;
    info.plp_type = p.type;
    info.group_id_msb = 0;
    info.group_id_lsb = 1;
    info.payload_type = 3;  // TS
    info.code_rate = p.code_rate;
    info.constellation = p.constellation;
    info.rotation = channel_->t2_rotated;
    info.fec_type = 1;
    info.num_blocks_max_msb = 1;  // 200 blocks
    info.num_blocks_max_lsb = 72;
    info.frame_interval_lsb = 1;
    info.time_il_length_lsb = 3;
    info.plp_mode = 1;
    return true;
}

void DemodModel::iq_setup(int point) {
    Lock l(*mutex_);
    iq_point_ = point;
    iq_count_ = 0;
}

IqPoint DemodModel::iq_sample() {
    Lock l(*mutex_);
    // When unlocked, the points are Gaussian noise around the origin with a standard deviation of
    // 150 per axis.
    if (!locked_at(time_.now_us())) {
        std::normal_distribution<double> n(0, 150);
        return {int32_t(std::lround(n(rng_))), int32_t(std::lround(n(rng_)))};
    }
    auto pts = ideal_points(channel_->standard, channel_->constellation);
    // Constellations with no ideal table fall back to QPSK.
    if (pts.empty()) pts = ideal_points(channel_->standard, frontend::constellation::kQpsk);
    // The running sample count goes into each point; iq_setup() restarts it.
    return noisy_point(pts, cn_now(time_.now_us()), channel_->standard == sc::kDvbT, rng_,
                       ++iq_count_);
}

bool DemodModel::echoes(frontend::EchoProfile& echoes) {
    Lock l(*mutex_);
    echoes = {};
    // Echo profiles exist only for terrestrial channels; echoes is cleared first, so a refusal
    // leaves it empty.
    if (!locked_at(time_.now_us()) || !frontend::is_terrestrial(channel_->standard)) return false;
    echoes = echo_summary(channel_->echoes, rng_);
    return true;
}

frontend::EqualizerProfile DemodModel::equalizer() {
    Lock l(*mutex_);
    // Only locked non-terrestrial channels get an equalizer profile; otherwise it is empty.
    if (!locked_at(time_.now_us()) || frontend::is_terrestrial(channel_->standard)) return {};
    return equalizer_taps(*channel_, cn_now(time_.now_us()), rng_);
}

frontend::Spectrum DemodModel::spectrum(bool terrestrial) {
    Lock l(*mutex_);
    // With no matching channel the spectrum is drawn from the request: 8 MHz unless a bandwidth
    // was asked for, C/N 0 and no signal.
    settle(time_.now_us());
    const ChannelSpec* ch = channel_;
    int std_code = params_.standard;
    // A terrestrial sweep on a non-terrestrial request is drawn as DVB-T.
    if (terrestrial && !frontend::is_terrestrial(std_code)) std_code = sc::kDvbT;
    const int bw =
        ch ? ch->bandwidth_hz : (params_.bandwidth_hz ? params_.bandwidth_hz : 8'000'000);
    const int sr = ch ? ch->symbol_rate : params_.symbol_rate;
    const double cn = ch ? cn_now(time_.now_us()) : 0;
    return channel_spectrum(ch, cn, std_code, bw, sr, ch != nullptr, rng_);
}

void DemodModel::power_lost() {
    Lock l(*mutex_);
    // untune() first, then the output switch, keeping the order mutex_ then stream_mutex_;
    // set_ts_output() must turn the switch on again later.
    untune();
    StreamLock s(stream_mutex_);
    ts_output_ = false;
}

// Lock is reached on the tuning side (the chips' status reads settle it):
// the stream side sees it once that side handed over the playout.
bool DemodModel::ts_active(int64_t now_us) {
    StreamLock s(stream_mutex_);
    // Reads only what the tuning side handed over, so it needs no firmware lock. LockLoss is
    // checked on the stream's own timeline, which has the same origin as the lock.
    return ts_output_ && playout_ && stream_channel_ && (!device_ || device_->attached()) &&
           !stream_impairment(ImpairmentSpec::Kind::LockLoss, now_us);
}

double DemodModel::ts_rate_bps() {
    StreamLock s(stream_mutex_);
    // Before any lock, the stream side runs at 1 Mbit/s of null packets.
    return playout_ ? playout_->rate_bps() : 1e6;
}

void DemodModel::skip_to(int64_t now_us) {
    StreamLock s(stream_mutex_);
    // Only moves forward: a time at or before the last emission skips nothing.
    if (!playout_ || now_us <= last_emit_us_) return;
    // Counts the packets that would have played in the gap. 10 ms at 8,000,000 bit/s is 10,000 ×
    // 8e6 / 8e6 / 188 = 53.2, so 53. The fraction is dropped, yet last_emit_us_ still moves to
    // now.
    const double gap_packets =
        double(now_us - last_emit_us_) * playout_->rate_bps() / 8e6 / kPacket;
    playout_->skip(uint64_t(gap_packets));
    last_emit_us_ = now_us;
}

void DemodModel::next_packet(uint8_t* out, int64_t emit_us) {
    StreamLock s(stream_mutex_);
    if (!playout_) {
        // Without a playout the stream carries null packets.
        write_null_packet(out);
        return;
    }
    playout_->next(out);
    last_emit_us_ = emit_us;
    const ImpairmentSpec* imp = nullptr;
    // At most one drop per `value` ms of the impairment.
    if (stream_impairment(ImpairmentSpec::Kind::ContinuityError, emit_us, &imp) &&
        emit_us >= next_drop_us_) {
        // Lose one packet of a PID that counts.
        for (size_t n = 0;
             n < playout_->packet_count() && (((out[1] & 0x1F) << 8) | out[2]) == 0x1FFF; ++n)
            playout_->next(out);
        playout_->next(out);
        next_drop_us_ = emit_us + int64_t(imp->value * 1000);
    }
    if (stream_impairment(ImpairmentSpec::Kind::TransportError, emit_us, &imp) &&
        ++error_packets_ % uint64_t(std::max(1.0, imp->value)) == 0) {
        // The transport error indicator is the top bit of the second header byte; each marked
        // packet adds to the count that uncorrectable() reads.
        out[1] |= 0x80;
        ++uncorrs_;
    }
    if (stream_impairment(ImpairmentSpec::Kind::PcrJitter, emit_us, &imp)) {
        std::uniform_real_distribution<double> ns(-imp->value, imp->value);
        // PCR jitter is uniform within ±value ns, converted to 27 MHz ticks: 500 ns becomes 13.5,
        // rounded to 14.
        add_to_pcr(out, std::llround(ns(stream_rng_) * 27 / 1000));
    }
}

}  // namespace zentrio::emulator
