#pragma once
// Signal indicators the driver derives from what the chips report: SSI
// from the RF level against the modulation's reference sensitivity, SQI
// from the C/N margin and the bit error rate (the NorDig definitions), and
// the code translations between the demodulator's status bytes and the
// driver's constellation and code-rate codes.
#include <cstdint>

namespace zentrio::frontend {

// C/N (dB) a receiver needs to hold lock on this constellation.
double required_cn_db(int constellation);
int ssi_percent(double level_dbm, double cn_needed_db);
int sqi_percent(double cn_margin_db, double ber);

// Driver constellation code of a status byte; -1 when unknown.
int constellation_from_chip(uint8_t code);
// Chip code of a driver constellation; 0 (search) when it has none.
uint8_t constellation_to_chip(int constellation);
// Driver code-rate code of a status byte; -1 when unknown.
int code_rate_from_chip(uint8_t code);
uint8_t code_rate_to_chip(int code_rate);

// m x 10^-e with a two-digit mantissa; (0, 0) below 1e-8.
void mantissa_exponent(double value, int& mantissa, int& exponent);

}  // namespace zentrio::frontend
