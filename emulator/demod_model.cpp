#include "emulator/demod_model.h"

#include <algorithm>
#include <cmath>

#include "emulator/rf_samples.h"
#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::emulator {
namespace {

namespace sc = frontend::standard;
using Lock = std::lock_guard<std::recursive_mutex>;

constexpr int64_t kPollSliceUs = 100'000;
constexpr size_t kPacket = 188;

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

// m x 10^-e with a two-digit mantissa; (0, 0) below 1e-8.
void mantissa_exponent(double v, int& m, int& e) {
    if (v < 1e-8) {
        m = 0;
        e = 0;
        return;
    }
    e = int(std::ceil(-std::log10(v))) + 1;
    m = int(std::lround(v * std::pow(10.0, e)));
    if (m >= 100) {
        m /= 10;
        --e;
    }
}

int ssi_percent(double level_dbm, double cn_needed) {
    const double prel = level_dbm - (-106 + cn_needed);
    double ssi;
    if (prel < -15) {
        ssi = 0;
    } else if (prel < 0) {
        ssi = (2.0 / 3) * (prel + 15);
    } else if (prel < 20) {
        ssi = 4 * prel + 10;
    } else if (prel < 35) {
        ssi = (2.0 / 3) * (prel - 20) + 90;
    } else {
        ssi = 100;
    }
    return int(std::clamp(ssi, 0.0, 100.0));
}

double model_ber(double cn_rel) {
    return 2e-4 * std::pow(10.0, -cn_rel / 2.5);
}

int sqi_percent(double cn_rel, double ber) {
    double f = 1;
    if (ber > 1e-4) {
        f = 0;
    } else if (ber > 1e-7) {
        f = (20 * std::log10(1 / ber) - 40) / 100;
    }
    double q = cn_rel < -7 ? 0 : cn_rel > 3 ? 100 : (cn_rel + 7) * 10;
    return int(std::clamp(q * f, 0.0, 100.0));
}

}  // namespace

DemodModel::DemodModel(std::shared_ptr<const ChannelPlan> plan, KiroDevice& device,
                       EmulatorTime time, std::shared_ptr<std::recursive_mutex> mutex,
                       DemodOptions options)
    : plan_(std::move(plan)),
      device_(device),
      time_(std::move(time)),
      mutex_(std::move(mutex)),
      options_(options) {}

void DemodModel::attach_bridge(frontend::BridgeIo* bridge) {
    Lock l(*mutex_);
    bridge_ = bridge;
}

int DemodModel::sw_init(const frontend::BoardConfig& config) {
    Lock l(*mutex_);
    if (!bridge_ || options_.fail_board_config || !device_.attached()) return -1;
    board_ = config;
    initialised_ = true;
    return 0;
}

void DemodModel::untune() {
    channel_ = nullptr;
    negotiating_ = locked_ = false;
    playout_.reset();
}

int DemodModel::switch_to_standard(int code, bool) {
    Lock l(*mutex_);
    constexpr int kValid[] = {sc::kDvbT, sc::kDvbC, sc::kDvbS, sc::kDvbS2, sc::kDvbT2, sc::kSleep};
    if (!initialised_ || std::find(std::begin(kValid), std::end(kValid), code) == std::end(kValid))
        return 0;
    standard_ = code;
    untune();
    return 1;
}

int DemodModel::current_standard() const {
    Lock l(*mutex_);
    return standard_;
}

bool DemodModel::family_ok(int ch, int wanted) const {
    if (ch == wanted) return true;
    if (ter_auto_ && frontend::is_terrestrial(ch) && frontend::is_terrestrial(wanted)) return true;
    return sat_auto_ && frontend::is_satellite(ch) && frontend::is_satellite(wanted);
}

const ChannelSpec* DemodModel::match(const frontend::LockRequest& r) const {
    for (const ChannelSpec& ch : plan_->channels) {
        if (!family_ok(ch.standard, r.standard)) continue;
        if (frontend::is_satellite(ch.standard)) {
            if (std::abs(ch.frequency - r.frequency) > 5000) continue;
            if (voltage_ == 0 || ch.polarisation != (voltage_ == 13 ? 1 : 0)) continue;
            if (ch.band != (tone_ ? 1 : 0)) continue;
            if (std::abs(double(ch.symbol_rate) - r.symbol_rate_bps) > ch.symbol_rate * 0.02)
                continue;
        } else {
            if (std::abs(ch.frequency - r.frequency) > 500'000) continue;
            if (frontend::is_terrestrial(ch.standard) && ch.bandwidth_hz != r.bandwidth_hz)
                continue;
            if (ch.standard == sc::kDvbT2 && t2_mode_ != 0 && ch.t2_profile != t2_mode_ - 1)
                continue;
            if (ch.standard == sc::kDvbC) {
                if (std::abs(double(ch.symbol_rate) - r.symbol_rate_bps) > ch.symbol_rate * 0.01)
                    continue;
                if (r.constellation != frontend::constellation::kQamAuto &&
                    r.constellation != ch.constellation)
                    continue;
            }
        }
        return &ch;
    }
    return nullptr;
}

bool DemodModel::start_stream(const ChannelSpec& ch) {
    if (!ch.stream_error.empty()) {
        last_error_ = ch.stream_error;
        return false;
    }
    std::string why;
    playout_ = TsPlayout::load(ch.stream_path, ch.bitrate_bps, &why, ch.mux_rate_bps);
    if (!playout_) {
        last_error_ = why;
        return false;
    }
    return true;
}

int DemodModel::lock_to_carrier(const frontend::LockRequest& r) {
    int64_t target_us;
    {
        Lock l(*mutex_);
        if (!initialised_ || !device_.attached()) return -1;
        const bool same = negotiating_ && r.standard == request_.standard &&
                          r.frequency == request_.frequency &&
                          r.bandwidth_hz == request_.bandwidth_hz &&
                          r.symbol_rate_bps == request_.symbol_rate_bps;
        if (!same) {
            untune();
            request_ = r;
            last_error_.clear();
            channel_ = match(r);
            negotiating_ = true;
            lock_started_us_ = time_.now_us();
        }
        const int ms = channel_ ? (channel_->lock_time_ms ? channel_->lock_time_ms
                                                          : usual_lock_ms(channel_->standard))
                                : options_.search_timeout_ms;
        target_us = lock_started_us_ + int64_t(ms) * 1000;
    }
    const int64_t now = time_.now_us();
    if (now < target_us) time_.sleep(std::min(kPollSliceUs, target_us - now));
    Lock l(*mutex_);
    const int64_t elapsed_ms = (time_.now_us() - lock_started_us_) / 1000;
    if (time_.now_us() < target_us) return int(std::max<int64_t>(2, elapsed_ms));
    negotiating_ = false;
    if (!channel_) {
        last_error_ = "no signal at the requested frequency";
        return 0;
    }
    if (channel_->cn_db < required_cn_db(*channel_)) {
        last_error_ = "C/N too low to lock";
        channel_ = nullptr;
        return 0;
    }
    if (!start_stream(*channel_)) {
        channel_ = nullptr;
        return 0;
    }
    locked_ = true;
    standard_ = channel_->standard;
    lock_origin_us_ = target_us;
    last_emit_us_ = target_us;
    next_drop_us_ = 0;
    plp_ = r.plp;
    return 1;
}

double DemodModel::seconds_since_lock(int64_t now) const {
    return double(now - lock_origin_us_) / 1e6;
}

bool DemodModel::impairment_active(ImpairmentSpec::Kind kind, int64_t now,
                                   const ImpairmentSpec** which) const {
    if (!channel_ || !locked_) return false;
    const double t = seconds_since_lock(now);
    for (const ImpairmentSpec& i : channel_->impairments) {
        if (i.kind == kind && i.active_at(t)) {
            if (which) *which = &i;
            return true;
        }
    }
    return false;
}

bool DemodModel::locked_at(int64_t now) const {
    return locked_ && channel_ && device_.attached() &&
           !impairment_active(ImpairmentSpec::Kind::LockLoss, now);
}

bool DemodModel::signal_locked() const {
    Lock l(*mutex_);
    return locked_at(time_.now_us());
}

const ChannelSpec* DemodModel::tuned_channel() const {
    Lock l(*mutex_);
    return locked_ ? channel_ : nullptr;
}

std::string DemodModel::last_error() const {
    Lock l(*mutex_);
    return last_error_;
}

double DemodModel::cn_rel() const {
    return channel_->cn_db - required_cn_db(*channel_);
}

int DemodModel::read_status(frontend::FrontEndStatus& s) {
    Lock l(*mutex_);
    if (!initialised_ || !device_.attached()) return -1;
    const int64_t now = time_.now_us();
    s = frontend::FrontEndStatus{};
    s.standard = standard_;
    const ChannelSpec* ch = channel_;
    s.rssi = int(int8_t(ch ? std::lround(ch->level_dbm) : -100));
    if (!ch) return 0;
    // Parameters as the demodulator last detected them.
    s.tuned_frequency = int(ch->frequency);
    s.bandwidth_hz = ch->bandwidth_hz;
    s.constellation = ch->constellation;
    s.symbol_rate = ch->symbol_rate;
    s.code_rate = s.code_rate_hp = ch->code_rate;
    s.code_rate_lp = ch->code_rate_lp;
    s.fft_mode = ch->fft_mode;
    s.guard_interval = ch->guard_interval;
    s.hierarchy = ch->hierarchy;
    s.stream = request_.stream;
    s.pilots = ch->pilots;
    s.vco_code = int((ch->frequency / (frontend::is_satellite(ch->standard) ? 1 : 1000)) % 4096);
    if (ch->standard == sc::kDvbT2) {
        s.t2_rotated = ch->t2_rotated;
        s.t2_short_frame = ch->t2_frame;
        s.t2_num_plp = int(ch->plps.size());
        s.t2_pilot_pattern = ch->t2_pilot_pattern;
        s.t2_bw_ext = ch->t2_bw_ext;
        s.t2_version = ch->t2_version;
        s.t2_system_id = ch->t2_system_id;
        s.t2_profile = ch->t2_profile;
        s.t2_tx_mode = ch->t2_tx_mode;
        s.t2_fef_present = ch->fef_present;
        s.t2_cell_id = ch->t2_cell_id;
        s.t2_network_id = ch->t2_network_id;
        s.t2_tx_availability = 0;
    }
    const double need = required_cn_db(*ch);
    s.ssi = ssi_percent(ch->level_dbm, need);
    s.if_agc = std::clamp(int(std::lround(150 - (ch->level_dbm + 50) * 2.5)), 0, 255);
    const int64_t delta = ch->frequency - request_.frequency;
    s.freq_offset =
        int(frontend::is_satellite(ch->standard) ? delta : delta / 1000) + ch->freq_offset_khz;
    s.timing_offset = ch->timing_offset_ppm;
    if (!locked_at(now)) {
        s.sqi = -1;
        return 0;
    }
    s.demod_lock = s.fec_lock = 1;
    std::normal_distribution<double> wobble(0, 0.05);
    s.c_n = std::round((ch->cn_db + wobble(rng_)) * 100) / 100;
    const double rel = cn_rel();
    s.ber = model_ber(rel);
    if (s.ber < 1e-8) s.ber = 0;
    mantissa_exponent(s.ber, s.ber_mant, s.ber_exp);
    const ImpairmentSpec* te = nullptr;
    if (impairment_active(ImpairmentSpec::Kind::TransportError, now, &te)) {
        s.per = 1 / te->value;
    } else {
        s.per = rel > 1 ? 0 : std::min(1.0, 1e-4 * std::pow(10.0, 1 - rel));
    }
    mantissa_exponent(s.per, s.per_mant, s.per_exp);
    if (ch->standard == sc::kDvbS2) {
        s.fer = s.per / 2;
        mantissa_exponent(s.fer, s.fer_mant, s.fer_exp);
    }
    s.uncorrs = uncorrs_;
    s.sqi = sqi_percent(rel, s.ber);
    return 0;
}

int DemodModel::sat_voltage(int volts) {
    Lock l(*mutex_);
    if (volts != 13 && volts != 18 && volts != 0) return -1;
    voltage_ = volts;
    return 0;
}

int DemodModel::sat_tone(int on) {
    Lock l(*mutex_);
    tone_ = on ? 1 : 0;
    return 0;
}

int DemodModel::select_plp(int plp_id) {
    Lock l(*mutex_);
    if (plp_id < -1 || plp_id > 255) return -1;
    plp_ = plp_id;
    return 0;
}

int DemodModel::ter_auto_detect(int on) {
    Lock l(*mutex_);
    ter_auto_ = on ? 1 : 0;
    return ter_auto_;
}

int DemodModel::sat_auto_detect(int on) {
    Lock l(*mutex_);
    sat_auto_ = on ? 1 : 0;
    return sat_auto_;
}

int DemodModel::t2_lock_mode(int mode) {
    Lock l(*mutex_);
    if (mode < 0 || mode > 2) return -1;
    t2_mode_ = mode;
    return mode;
}

int DemodModel::ts_mode(int mode) {
    frontend::BridgeIo* bridge;
    {
        Lock l(*mutex_);
        bridge = bridge_;
    }
    if (!bridge) return -1;
    double r = 0;
    std::string msg;
    if (mode == 3) {
        // Output to the controller's GPIF: its clock, its control lines, then reading.
        if (bridge->configure("-gpif_clk", "on", 0, r, msg) != 0 ||
            bridge->command("gpif", "CTL_Enable", 0, r, msg) != 0 ||
            bridge->configure("-gpif", "on", 0, r, msg) != 0) {
            Lock l(*mutex_);
            return ts_mode_;
        }
    } else {
        bridge->configure("-gpif", "off", 0, r, msg);
    }
    Lock l(*mutex_);
    ts_mode_ = mode;
    return ts_mode_;
}

int DemodModel::tuner_i2c_passthrough(bool open) {
    frontend::BridgeIo* bridge;
    uint8_t address;
    {
        Lock l(*mutex_);
        bridge = bridge_;
        address = uint8_t(board_.demod_address >> 1);
    }
    if (!bridge) return -1;
    const uint8_t cmd[3] = {kPassthroughCommand, kPassthroughSubcode, uint8_t(open ? 1 : 0)};
    return bridge->write_i2c(address, 0, nullptr, 3, cmd);
}

int DemodModel::channel_seek_init(const frontend::SeekRange& range) {
    Lock l(*mutex_);
    if (!initialised_ || range.range_stop < range.range_start) return -1;
    untune();
    seek_list_.clear();
    const bool sat = frontend::is_satellite(standard_);
    const int64_t tol = sat ? 5000 : 500'000;
    for (const ChannelSpec& ch : plan_->channels) {
        if (!family_ok(ch.standard, standard_)) continue;
        if (ch.frequency < range.range_start - tol || ch.frequency > range.range_stop + tol)
            continue;
        if (ch.cn_db < required_cn_db(ch)) continue;
        if (frontend::is_terrestrial(ch.standard) && range.bandwidth_hz &&
            ch.bandwidth_hz != range.bandwidth_hz)
            continue;
        if (sat && (voltage_ == 0 || ch.polarisation != (voltage_ == 13 ? 1 : 0) ||
                    ch.band != (tone_ ? 1 : 0)))
            continue;
        if (!frontend::is_terrestrial(ch.standard) && range.symbol_rate_max > 0 &&
            (ch.symbol_rate < range.symbol_rate_min || ch.symbol_rate > range.symbol_rate_max))
            continue;
        seek_list_.push_back(&ch);
    }
    std::stable_sort(
        seek_list_.begin(), seek_list_.end(),
        [](const ChannelSpec* a, const ChannelSpec* b) { return a->frequency < b->frequency; });
    seek_next_ = 0;
    seek_active_ = true;
    seek_abort_ = false;
    return 0;
}

int DemodModel::channel_seek_next(frontend::SeekEntry& found) {
    const ChannelSpec* ch;
    {
        Lock l(*mutex_);
        if (!seek_active_ || seek_abort_ || seek_next_ >= seek_list_.size())
            return frontend::kSeekEnd;
        ch = seek_list_[seek_next_++];
    }
    time_.sleep(int64_t(ch->lock_time_ms ? ch->lock_time_ms : usual_lock_ms(ch->standard)) * 1000);
    Lock l(*mutex_);
    if (seek_abort_) return frontend::kSeekEnd;
    untune();
    request_ = {};
    request_.standard = ch->standard;
    request_.frequency = int(ch->frequency);
    request_.bandwidth_hz = ch->bandwidth_hz;
    request_.symbol_rate_bps = ch->symbol_rate;
    channel_ = ch;
    locked_ = true;
    lock_origin_us_ = last_emit_us_ = time_.now_us();
    found = {};
    found.standard = ch->standard;
    found.frequency = int(ch->frequency);
    found.bandwidth_hz = ch->bandwidth_hz;
    found.symbol_rate = ch->symbol_rate;
    found.constellation = ch->constellation;
    found.t2_profile = ch->t2_profile;
    found.plp_id = ch->plps.empty() ? 0 : ch->plps.front().id;
    found.polarisation = ch->polarisation;
    found.band = ch->band;
    return frontend::kSeekFound;
}

int DemodModel::channel_seek_end() {
    Lock l(*mutex_);
    seek_active_ = false;
    return 0;
}

void DemodModel::channel_seek_abort() {
    Lock l(*mutex_);
    seek_abort_ = true;
}

int DemodModel::read_mer(double& mer_db) {
    Lock l(*mutex_);
    if (!locked_at(time_.now_us()) || !frontend::is_terrestrial(channel_->standard)) return -1;
    mer_db = std::round((channel_->cn_db - 0.4) * 10) / 10;
    return 0;
}

int DemodModel::read_cber(int& mantissa, int& exponent) {
    Lock l(*mutex_);
    if (!locked_at(time_.now_us())) return -1;
    const double cber = std::min(0.2, 1e-2 * std::pow(10.0, -cn_rel() / 6));
    if (cber < 1e-8) {
        mantissa = exponent = 0;
        return 0;
    }
    // value = mantissa / 10 / 10^exponent
    exponent = int(std::ceil(-std::log10(cber)));
    mantissa = int(std::lround(cber * std::pow(10.0, exponent + 1)));
    if (mantissa >= 100) {
        mantissa /= 10;
        --exponent;
    }
    return 0;
}

int DemodModel::uncorrectable_count(bool reset) {
    Lock l(*mutex_);
    const int n = uncorrs_;
    if (reset) uncorrs_ = 0;
    return n;
}

int DemodModel::read_t2_fef(frontend::T2FefInfo& fef) {
    Lock l(*mutex_);
    if (!locked_at(time_.now_us()) || channel_->standard != sc::kDvbT2) return -1;
    fef = {channel_->fef_type, channel_->fef_length, channel_->fef_repetition};
    return 0;
}

int DemodModel::read_plp_info(int index, frontend::PlpInfo& info) {
    Lock l(*mutex_);
    if (!locked_at(time_.now_us()) || channel_->standard != sc::kDvbT2 || index < 0 ||
        size_t(index) >= channel_->plps.size())
        return -1;
    const PlpSpec& p = channel_->plps[size_t(index)];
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
    return 0;
}

int DemodModel::read_register(int address) {
    return (address * 37 + 11) & 0xFF;
}

int DemodModel::iq_capture_setup(int point) {
    Lock l(*mutex_);
    iq_point_ = point;
    iq_count_ = 0;
    return 0;
}

int DemodModel::read_iq_sample(int32_t& i, int32_t& q) {
    Lock l(*mutex_);
    if (!initialised_ || !device_.attached()) return -1;
    if (!locked_at(time_.now_us())) {
        std::normal_distribution<double> n(0, 150);
        i = int32_t(std::lround(n(rng_)));
        q = int32_t(std::lround(n(rng_)));
        return 0;
    }
    const auto pts = ideal_points(channel_->standard, channel_->constellation);
    const IqPoint p =
        noisy_point(pts, channel_->cn_db, channel_->standard == sc::kDvbT, rng_, ++iq_count_);
    i = p.i;
    q = p.q;
    return 0;
}

int DemodModel::read_echoes(frontend::EchoProfile& echoes) {
    Lock l(*mutex_);
    echoes = {};
    if (!locked_at(time_.now_us()) || !frontend::is_terrestrial(channel_->standard)) return 0;
    echoes = echo_summary(channel_->echoes, rng_);
    return 1;
}

int DemodModel::read_equalizer(frontend::EqualizerProfile& eq) {
    Lock l(*mutex_);
    eq = {};
    if (!locked_at(time_.now_us()) || frontend::is_terrestrial(channel_->standard)) return 0;
    eq = equalizer_taps(*channel_, rng_);
    return eq.count;
}

int DemodModel::read_spectrum(bool terrestrial, frontend::Spectrum& spectrum) {
    Lock l(*mutex_);
    if (!initialised_ || !device_.attached()) return -1;
    const ChannelSpec* ch = channel_;
    int std_code = standard_;
    if (terrestrial && !frontend::is_terrestrial(std_code)) std_code = sc::kDvbT;
    const int bw =
        ch ? ch->bandwidth_hz : (request_.bandwidth_hz ? request_.bandwidth_hz : 8'000'000);
    const int sr = ch ? ch->symbol_rate : request_.symbol_rate_bps;
    spectrum = channel_spectrum(ch, std_code, bw, sr, ch != nullptr, rng_);
    return 0;
}

void DemodModel::power_lost() {
    Lock l(*mutex_);
    untune();
    initialised_ = false;
    ts_mode_ = 0;
}

int DemodModel::sleep() {
    Lock l(*mutex_);
    standard_ = sc::kSleep;
    untune();
    return 0;
}

bool DemodModel::ts_active(int64_t now_us) {
    Lock l(*mutex_);
    return ts_mode_ == 3 && playout_ && locked_at(now_us);
}

double DemodModel::ts_rate_bps() {
    Lock l(*mutex_);
    return playout_ ? playout_->rate_bps() : 1e6;
}

void DemodModel::skip_to(int64_t now_us) {
    Lock l(*mutex_);
    if (!playout_ || now_us <= last_emit_us_) return;
    const double gap_packets =
        double(now_us - last_emit_us_) * playout_->rate_bps() / 8e6 / kPacket;
    playout_->skip(uint64_t(gap_packets));
    last_emit_us_ = now_us;
}

void DemodModel::next_packet(uint8_t* out, int64_t emit_us) {
    Lock l(*mutex_);
    if (!playout_) {
        write_null_packet(out);
        return;
    }
    playout_->next(out);
    last_emit_us_ = emit_us;
    const ImpairmentSpec* imp = nullptr;
    if (impairment_active(ImpairmentSpec::Kind::ContinuityError, emit_us, &imp) &&
        emit_us >= next_drop_us_) {
        // Lose one packet of a PID that counts.
        for (size_t n = 0;
             n < playout_->packet_count() && (((out[1] & 0x1F) << 8) | out[2]) == 0x1FFF; ++n)
            playout_->next(out);
        playout_->next(out);
        next_drop_us_ = emit_us + int64_t(imp->value * 1000);
    }
    if (impairment_active(ImpairmentSpec::Kind::TransportError, emit_us, &imp) &&
        ++error_packets_ % uint64_t(std::max(1.0, imp->value)) == 0) {
        out[1] |= 0x80;
        ++uncorrs_;
    }
    if (impairment_active(ImpairmentSpec::Kind::PcrJitter, emit_us, &imp)) {
        std::uniform_real_distribution<double> ns(-imp->value, imp->value);
        add_to_pcr(out, std::llround(ns(rng_) * 27 / 1000));
    }
}

}  // namespace zentrio::emulator
