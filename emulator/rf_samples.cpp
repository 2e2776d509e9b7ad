/*
 * Synthesises the signal readings the emulated demodulator reports: constellation samples with
 * Gaussian noise at a given C/N, a summary of echo positions and strengths, equalizer taps, and a
 * spectrum. None of the functions keeps state. Each draws its randomness from the caller's
 * generator, so a fixed seed repeats the same results.
 */
#include "emulator/rf_samples.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::emulator {
namespace {

using frontend::standard::kDvbC;

}  // namespace

IqPoint noisy_point(const std::vector<IqPoint>& ideal, double cn_db, bool dvb_t_pilots,
                    std::mt19937& rng, int sample_number) {
    // The ideal points must not be empty: their mean energy divides by the count. From it, sigma
    // per axis is sqrt(Es / (2·10^(C/N/10))), so Es 10000 at 20 dB gives about 7.07.
    double es = 0;
    for (const IqPoint& p : ideal) es += double(p.i) * p.i + double(p.q) * p.q;
    es /= double(ideal.size());
    const double sigma = std::sqrt(es / (2 * std::pow(10.0, cn_db / 10)));
    std::normal_distribution<double> noise(0, sigma);
    IqPoint s;
    if (dvb_t_pilots && sample_number % 12 == 0) {
        s = {sample_number % 24 == 0 ? 336 : -336, 0};  // continual pilot, boosted by 4/3
    } else {
        std::uniform_int_distribution<size_t> pick(0, ideal.size() - 1);
        s = ideal[pick(rng)];
    }
    return {int32_t(std::lround(s.i + noise(rng))), int32_t(std::lround(s.q + noise(rng)))};
}

frontend::EchoProfile echo_summary(const std::vector<EchoSpec>& echoes, std::mt19937& rng) {
    frontend::EchoProfile e;
    if (echoes.empty()) return e;
    std::uniform_int_distribution<int> wobble(-2, 2);
    std::vector<EchoSpec> by_strength = echoes;
    // A stable sort keeps the input order among equal amplitudes. minmax_element returns the first
    // echo with the smallest delay and the last one with the largest.
    std::stable_sort(
        by_strength.begin(), by_strength.end(),
        [](const EchoSpec& a, const EchoSpec& b) { return a.amplitude > b.amplitude; });
    const auto [first, last] = std::minmax_element(
        echoes.begin(), echoes.end(),
        [](const EchoSpec& a, const EchoSpec& b) { return a.delay_us < b.delay_us; });
    // Max, First, Last, Max2, Max3, Max4.
    const EchoSpec* order[frontend::kEchoCount] = {&by_strength[0], &*first, &*last,
                                                   nullptr,         nullptr, nullptr};
    // The next three strongest echoes fill the Max2 to Max4 slots. With fewer echoes the remaining
    // slots stay at their defaults.
    for (size_t n = 1; n < 4 && n < by_strength.size(); ++n) order[2 + n] = &by_strength[n];
    for (int n = 0; n < frontend::kEchoCount; ++n) {
        if (!order[n]) continue;
        e.location_us[size_t(n)] = int(std::lround(order[n]->delay_us));
        const int a = order[n]->amplitude;
        // Amplitudes move by up to ±2 and stay within 1 to 255; 0 stays 0, 255 is not moved, and
        // 254 + 2 is clamped to 255.
        e.amplitude[size_t(n)] = a == 0 ? 0 : std::clamp(a + (a < 255 ? wobble(rng) : 0), 1, 255);
    }
    return e;
}

frontend::EqualizerProfile equalizer_taps(const ChannelSpec& ch, double cn_db, std::mt19937& rng) {
    frontend::EqualizerProfile eq;
    // DVB-C gets 48 taps and the other standards 11. The main tap sits a quarter of the way in, at
    // 12 or 2.
    eq.count = ch.standard == kDvbC ? 48 : 11;
    const int main_tap = eq.count / 4;
    // Tap noise falls with C/N: at 20 dB its deviation is 250 / 10 + 1 = 26.
    const double noise = 250 / std::pow(10.0, cn_db / 20) + 1;
    std::normal_distribution<double> n(0, noise);
    for (int t = 0; t < eq.count; ++t) eq.coefficient[size_t(t)] = int(std::lround(n(rng)));
    eq.coefficient[size_t(main_tap)] = 200;
    // Echoes become side taps, one symbol period apart per tap.
    const double symbol_us = ch.symbol_rate > 0 ? 1e6 / ch.symbol_rate : 0.15;
    for (const EchoSpec& e : ch.echoes) {
        // Zero-delay echoes are skipped, and echoes whose tap falls outside the range are dropped.
        if (e.delay_us == 0) continue;
        const int tap = main_tap + int(std::lround(e.delay_us / symbol_us));
        if (tap >= 0 && tap < eq.count)
            eq.coefficient[size_t(tap)] += int(std::lround(-200.0 * e.amplitude / 255));
    }
    for (int t = 0; t < eq.count; ++t)
        eq.coefficient[size_t(t)] = std::clamp(eq.coefficient[size_t(t)], -250, 250);
    return eq;
}

frontend::Spectrum channel_spectrum(const ChannelSpec* ch, double cn_db, int standard,
                                    int bandwidth_hz, int symbol_rate, bool signal,
                                    std::mt19937& rng) {
    frontend::Spectrum s;
    std::uniform_real_distribution<double> jitter(-1.5, 1.5);
    const bool square = frontend::is_terrestrial(standard) || standard == kDvbC;
    double span_mhz, occupied, rolloff;
    if (square) {
        // DVB-C always uses 8 MHz, and the span is 2·(b/2)+1 whole MHz: 9 for 8 MHz and 7 for 7
        // MHz. Occupied width is 1.15 times the symbol rate for DVB-C and 95% of the bandwidth
        // otherwise.
        const int b = standard == kDvbC ? 8 : bandwidth_hz / 1'000'000;
        span_mhz = 2 * (b / 2) + 1;
        occupied = standard == kDvbC ? symbol_rate * 1.15 / 1e6 : bandwidth_hz * 0.95 / 1e6;
        rolloff = standard == kDvbC ? 0.15 * symbol_rate / 1e6 : 0.05;
    } else {
        // Satellite falls back to 27.5 Msym/s, which gives 37.125 MHz occupied and a span of
        // ceil(37.125) + 10 = 48 MHz.
        const double sr = symbol_rate > 0 ? symbol_rate / 1e6 : 27.5;
        span_mhz = std::ceil(sr * 1.35) + 10;
        occupied = sr * 1.35;
        rolloff = 0.35 * sr;
    }
    const double floor_db = 20;
    // The peak is capped at 45 dB. Without a channel or a signal it is 0, so only the noise floor
    // of about 20 ± 1.5 dB shows.
    const double peak = ch && signal ? std::min(cn_db, 45.0) : 0;
    for (int k = 0; k < frontend::kSpectrumBins; ++k) {
        const double x = -span_mhz / 2 + (k + 0.5) * span_mhz / frontend::kSpectrumBins;
        s.offset_mhz[size_t(k)] = int(std::lround(x));
        double level = floor_db + jitter(rng);
        if (peak > 0) {
            // Flat top with raised-cosine edges.
            const double edge = occupied / 2, ax = std::abs(x);
            double gain = 0;
            if (ax <= edge - rolloff / 2) {
                gain = 1;
            } else if (ax < edge + rolloff / 2) {
                gain = 0.5 * (1 + std::cos(std::numbers::pi * (ax - edge + rolloff / 2) / rolloff));
            }
            double ripple = 0;
            if (gain > 0 && ch) {
                std::complex<double> h = 0;
                // The delay in µs times the offset in MHz gives cycles, so the phase needs no
                // further scaling. The ripple is the response magnitude in dB, left at 0 near a
                // zero sum and kept within -20 to 6 dB.
                for (const EchoSpec& e : ch->echoes)
                    h += std::polar(e.amplitude / 255.0, -2 * std::numbers::pi * x * e.delay_us);
                if (std::abs(h) > 1e-3) ripple = 20 * std::log10(std::abs(h));
                ripple = std::clamp(ripple, -20.0, 6.0);
            }
            // The added level never goes negative, so a deep ripple cannot push a bin below the
            // noise floor.
            if (gain > 0) level += std::max(0.0, peak * gain + ripple * gain);
        }
        // Every bin reports at least 1.
        s.level[size_t(k)] = std::max(1, int(std::lround(level)));
    }
    return s;
}

}  // namespace zentrio::emulator
