#pragma once
// Diagnostic reads of the emulated demodulator. The public sources give no
// command for these (offsets, DVB-T TPS and T2 L1 fields, MER, CBER, FEF,
// PLP information, IQ samples, echoes, equalizer taps, the spectrum), so the
// real chip's answers are unknown. The emulated chip reports revision 'Z' in
// its part information; the driver sends these commands to that revision
// only, so no real part ever receives them. Multi-byte fields are
// little-endian.
#include <cstdint>

namespace zentrio::frontend::diag {

inline constexpr uint8_t kEmulatedRevision = 'Z';
inline constexpr uint8_t kCommand = 0xEE;

enum Sub : uint8_t {
    kExtendedStatus = 0x01,
    kMerCber = 0x02,
    kFef = 0x03,
    kPlpInfo = 0x04,  // argument: PLP index
    kIqSetup = 0x05,  // argument: capture point
    kIqSample = 0x06,
    kEchoes = 0x07,
    kEqualizer = 0x08,
    kSpectrum = 0x09,  // arguments: terrestrial flag, first bin (2 bytes)
};

// Extended status response.
namespace ext {
inline constexpr int kLength = 34;
inline constexpr int kFreqOffset = 1;    // int16 kHz
inline constexpr int kTimingOffset = 3;  // int16 ppm
inline constexpr int kFft = 5;
inline constexpr int kGuard = 6;
inline constexpr int kHierarchy = 7;
inline constexpr int kCodeRateHp = 8;  // driver code-rate codes
inline constexpr int kCodeRateLp = 9;
inline constexpr int kT2Rotated = 10;
inline constexpr int kT2Frame = 11;
inline constexpr int kT2NumPlp = 12;
inline constexpr int kT2PilotPattern = 13;
inline constexpr int kT2BwExt = 14;
inline constexpr int kT2Version = 15;
inline constexpr int kT2SystemId = 16;  // uint16
inline constexpr int kT2Profile = 18;
inline constexpr int kT2TxMode = 19;
inline constexpr int kT2FefPresent = 20;
inline constexpr int kT2CellId = 21;     // uint16
inline constexpr int kT2NetworkId = 23;  // uint16
inline constexpr int kPerMantissa = 25;
inline constexpr int kPerExponent = 26;
inline constexpr int kFerMantissa = 27;
inline constexpr int kFerExponent = 28;
inline constexpr int kStream = 29;
inline constexpr int kValid = 30;    // 1 when the fields describe a locked signal
inline constexpr int kSatRssi = 31;  // int8 dBm: the satellite tuner reports no level
inline constexpr int kVcoCode = 32;  // uint16: the tuner VCO code
}  // namespace ext

inline constexpr int kMerCberLength =
    6;                                  // [1] valid, [2..3] MER 0.1 dB, [4] mantissa, [5] exponent
inline constexpr int kFefLength = 8;    // [1] valid, [2] type, [3..6] length, [7] repetition
inline constexpr int kPlpLength = 20;   // [1] valid, then one byte per field from [2]
inline constexpr int kIqLength = 5;     // [1..2] I, [3..4] Q, int16
inline constexpr int kEchoLength = 20;  // [1] valid, then per echo int16 location, uint8 amplitude
inline constexpr int kEqualizerLength = 102;  // [1] count, then int16 taps
inline constexpr int kSpectrumChunk = 50;     // bins per read
inline constexpr int kSpectrumLength =
    2 + 2 * kSpectrumChunk;  // [1] valid, then int8 offset, uint8 level

}  // namespace zentrio::frontend::diag
