#pragma once
// Sample generators of the demodulator model: constellation points with
// Gaussian noise matching a C/N, the six-echo summary, equalizer taps and
// the 1400-bin spectrum of a channel.
#include <cstdint>
#include <random>
#include <vector>

#include "emulator/channel_plan.h"
#include "frontend/driver_interface/front_end_status.h"

namespace zentrio::emulator {

struct IqPoint {
    int32_t i = 0, q = 0;
};

// Ideal points of a constellation in the chart units of the RF views
// (levels of 448 full scale; cable QAM and satellite rings have their own).
std::vector<IqPoint> ideal_points(int standard, int constellation);

// One received point; DVB-T shows a boosted pilot now and then.
IqPoint noisy_point(const std::vector<IqPoint>& ideal, double cn_db, bool dvb_t_pilots,
                    std::mt19937& rng, int sample_number);

frontend::EchoProfile echo_summary(const std::vector<EchoSpec>& echoes, std::mt19937& rng);
frontend::EqualizerProfile equalizer_taps(const ChannelSpec& ch, std::mt19937& rng);
// signal: whether a channel lies at the tuned frequency (only noise otherwise).
frontend::Spectrum channel_spectrum(const ChannelSpec* ch, int standard, int bandwidth_hz,
                                    int symbol_rate, bool signal, std::mt19937& rng);

}  // namespace zentrio::emulator
