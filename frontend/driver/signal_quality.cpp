/*
 * Gives the signal-quality figures and translates codes between the demodulator's status bytes and
 * the driver's codes. Each translation is a linear search over a small pair table, so the first
 * matching pair wins. SSI compares the RF level with -106 dBm plus the C/N the constellation
 * needs. SQI scales a C/N-margin score by a BER factor.
 */
#include "frontend/driver/signal_quality.h"

#include <algorithm>
#include <cmath>

#include "frontend/driver/chip_protocol.h"
#include "frontend/driver_interface/front_end_codes.h"

namespace zentrio::frontend {
namespace {

namespace k = constellation;
namespace dc = chip::demod;

struct Need {
    int constellation;
    double cn;
};
// Rough Gaussian-channel thresholds for a middle code rate.
constexpr Need kNeeds[] = {{k::kQpsk, 5},     {k::k8Psk, 8.5},  {k::k16Apsk, 11},
                           {k::k32Apsk1, 14}, {k::kQam16, 11},  {k::kQam32, 14},
                           {k::kQam64, 17},   {k::kQam128, 20}, {k::kQam256, 23}};
// Used for constellations without a kNeeds entry, such as QAM1024 or DQPSK.
constexpr double kDefaultNeed = 18;

struct CodePair {
    uint8_t chip;
    int driver;
};
// Searched in both directions, so a chip code or driver code listed twice would hide its later
// pair.
constexpr CodePair kConstellations[] = {
    {dc::kConstQpsk, k::kQpsk},       {dc::kConstQam16, k::kQam16},
    {dc::kConstQam32, k::kQam32},     {dc::kConstQam64, k::kQam64},
    {dc::kConstQam128, k::kQam128},   {dc::kConstQam256, k::kQam256},
    {dc::kConst8Psk, k::k8Psk},       {dc::kConst16Apsk, k::k16Apsk},
    {dc::kConst32Apsk, k::k32Apsk1},  {dc::kConst8ApskL, k::k8Apsk},
    {dc::kConst16ApskL, k::k16ApskL}, {dc::kConst32ApskL, k::k32ApskL},
    {dc::kConst32Apsk2, k::k32Apsk2},
};
// Chip code-rate codes against the driver's (index of its code-rate texts).
constexpr CodePair kCodeRates[] = {
    {1, 0}, {2, 1}, {3, 2},  {4, 3},  {5, 4},   {7, 5},
    {8, 6}, {9, 7}, {10, 8}, {11, 9}, {12, 10}, {13, 11},
};

}  // namespace

double required_cn_db(int c) {
    for (const Need& n : kNeeds)
        if (n.constellation == c) return n.cn;
    return kDefaultNeed;
}

int ssi_percent(double level_dbm, double cn_needed) {
    // Level above the reference sensitivity. Example: -80 dBm with QPSK (need 5) gives prel = -80
    // - (-101) = 21, which falls in the third band: (2/3)*1 + 90 = 90.67, read as 90.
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
    // int() truncates, so 90.67 becomes 90, not 91.
    return int(std::clamp(ssi, 0.0, 100.0));
}

int sqi_percent(double cn_rel, double ber) {
    double f = 1;
    // BER factor: above 1e-4 the signal scores 0. For 1e-5 the factor is (20*5 - 40)/100 = 0.6. At
    // or below 1e-7 it stays 1.
    if (ber > 1e-4) {
        f = 0;
    } else if (ber > 1e-7) {
        f = (20 * std::log10(1 / ber) - 40) / 100;
    }
    // C/N margin score: -7 dB gives 0 and +3 dB gives 100. A margin of 0 dB gives 70, so with BER
    // 1e-5 the SQI is 42.
    const double q = cn_rel < -7 ? 0 : cn_rel > 3 ? 100 : (cn_rel + 7) * 10;
    return int(std::clamp(q * f, 0.0, 100.0));
}

int constellation_from_chip(uint8_t code) {
    for (const CodePair& p : kConstellations)
        if (p.chip == code) return p.driver;
    return -1;
}

uint8_t constellation_to_chip(int c) {
    for (const CodePair& p : kConstellations)
        if (p.driver == c) return p.chip;
    return dc::kConstAuto;
}

int code_rate_from_chip(uint8_t code) {
    for (const CodePair& p : kCodeRates)
        if (p.chip == code) return p.driver;
    return -1;
}

uint8_t code_rate_to_chip(int code_rate) {
    for (const CodePair& p : kCodeRates)
        if (p.driver == code_rate) return p.chip;
    return 0;
}

// Two-digit mantissa. For 3.4e-5, ceil(4.47) + 1 gives e = 6 and m = 34. For 9.99e-6, e = 7 and m
// rounds to 100, which the step below turns into m = 10, e = 6.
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

}  // namespace zentrio::frontend
