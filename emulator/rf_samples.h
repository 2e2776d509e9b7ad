#pragma once
// Sample generators of the demodulator model: constellation points with
// Gaussian noise matching a C/N, the six-echo summary, equalizer taps and
// the 1400-bin spectrum of a channel.
#include <cstdint>
#include <random>
#include <vector>

#include "emulator/channel_plan.h"
#include "frontend/driver_interface/front_end_status.h"
#include "frontend/rf/constellation_geometry.h"

namespace zentrio::emulator {

// The chip delivers its points in the RF views' chart units (448 full
// scale; cable QAM and the satellite rings have their own geometry).
using frontend::ideal_points;
using frontend::IqPoint;

// One received point; DVB-T shows a boosted pilot now and then.
IqPoint noisy_point(const std::vector<IqPoint>& ideal, double cn_db, bool dvb_t_pilots,
                    std::mt19937& rng, int sample_number);

frontend::EchoProfile echo_summary(const std::vector<EchoSpec>& echoes, std::mt19937& rng);
// cn_db: the channel's C/N now.
frontend::EqualizerProfile equalizer_taps(const ChannelSpec& ch, double cn_db, std::mt19937& rng);
// signal: whether a channel lies at the tuned frequency (only noise otherwise).
frontend::Spectrum channel_spectrum(const ChannelSpec* ch, double cn_db, int standard,
                                    int bandwidth_hz, int symbol_rate, bool signal,
                                    std::mt19937& rng);

}  // namespace zentrio::emulator
