#pragma once
// What goes over I2C to each chip of the board: command codes, property
// numbers, register numbers and the response bytes the driver reads. Every
// value here comes from a public source named in docs/front-end.md; the
// emulated chips answer the same bytes.
#include <cstdint>

namespace zentrio::frontend::chip {

// Demodulator and terrestrial tuner share one command protocol: the host
// writes a command, then reads the response until its first byte carries
// CTS (clear to send); the error bit marks a refused command.
inline constexpr uint8_t kCts = 0x80;
inline constexpr uint8_t kError = 0x40;

namespace demod {
inline constexpr uint8_t kPowerUp = 0xC0;  // first byte of the start-up and gate commands
inline constexpr uint8_t kPowerUpStart = 0x06;
inline constexpr uint8_t kPowerUpClocks = 0x12;
inline constexpr uint8_t kI2cGate = 0x0D;  // 0xC0 0x0D 0/1
inline constexpr uint8_t kExitBootloader = 0x01;
inline constexpr uint8_t kPartInfo = 0x02;
inline constexpr uint8_t kGetRevision = 0x11;
inline constexpr uint8_t kPowerDown = 0x13;
inline constexpr uint8_t kSetProperty = 0x14;
inline constexpr uint8_t kBer = 0x82;
inline constexpr uint8_t kUncorrectable = 0x84;
inline constexpr uint8_t kRestart = 0x85;
inline constexpr uint8_t kSatAgc = 0x8A;
inline constexpr uint8_t kDiseqc = 0x8C;
inline constexpr uint8_t kT2PlpSelect = 0x52;
inline constexpr uint8_t kS2StreamSelect = 0x71;

// Status commands per standard (second byte 0x01) and their response sizes.
inline constexpr uint8_t kStatusT = 0xA0;
inline constexpr uint8_t kStatusC = 0x90;
inline constexpr uint8_t kStatusT2 = 0x50;
inline constexpr uint8_t kStatusS = 0x60;
inline constexpr uint8_t kStatusS2 = 0x70;
inline constexpr int kStatusLengthT = 13;
inline constexpr int kStatusLengthC = 9;
inline constexpr int kStatusLengthT2 = 14;
inline constexpr int kStatusLengthS = 10;
inline constexpr int kStatusLengthS2 = 13;

// Status response bytes.
inline constexpr int kStatusFlags = 2;  // bit 1 carrier, bit 2 locked
inline constexpr uint8_t kFlagCarrier = 0x02;
inline constexpr uint8_t kFlagLocked = 0x04;
inline constexpr uint8_t kFlagUncorrectable = 0x10;
inline constexpr int kStatusCnr = 3;            // quarter dB
inline constexpr int kStatusConstellation = 8;  // low 6 bits; bit 7 pilots (DVB-S2)
inline constexpr int kStatusSatCodeRate = 9;    // DVB-S/S2
inline constexpr int kStatusRolloff = 10;       // DVB-S2
inline constexpr int kStatusT2CodeRate = 12;    // DVB-T2

// Properties (SET_PROPERTY 0x14 0x00 number-lo number-hi value-lo value-hi).
inline constexpr uint16_t kPropTsMode = 0x1001;
inline constexpr uint16_t kPropTsSerial = 0x1008;
inline constexpr uint16_t kPropTsParallel = 0x1009;
inline constexpr uint16_t kPropMode = 0x100A;  // bandwidth MHz | modulation << 4
inline constexpr uint16_t kPropFerResolution = 0x100C;
inline constexpr uint16_t kPropSqiComputation = 0x100F;
inline constexpr uint16_t kPropCableConstellation = 0x1101;
inline constexpr uint16_t kPropCableSymbolRate = 0x1102;  // kS/s
inline constexpr uint16_t kPropTerHierarchy = 0x1201;     // 0 HP, 1 LP
inline constexpr uint16_t kPropT2Mode = 0x1304;           // 0 any, 1 base, 2 lite
inline constexpr uint16_t kPropS2SymbolRate = 0x1401;     // kS/s
inline constexpr uint16_t kPropSSymbolRate = 0x1501;      // kS/s

// Modulation of the mode property (high nibble of its low byte).
inline constexpr uint16_t kModeT = 0x20;
inline constexpr uint16_t kModeC = 0x30;
inline constexpr uint16_t kModeT2 = 0x70;
inline constexpr uint16_t kModeS = 0x80;
inline constexpr uint16_t kModeS2 = 0x90;
inline constexpr uint16_t kModeSatBandwidth = 0x08;

// Transport-stream output of the mode property: parallel, clocked.
inline constexpr uint16_t kTsTristate = 0x00;
inline constexpr uint16_t kTsParallel = 0x06;
inline constexpr uint16_t kTsClockAuto = 0x10;

// Constellation codes of the status response and the cable property.
inline constexpr uint8_t kConstQpsk = 0x03;
inline constexpr uint8_t kConstQam16 = 0x07;
inline constexpr uint8_t kConstQam32 = 0x08;
inline constexpr uint8_t kConstQam64 = 0x09;
inline constexpr uint8_t kConstQam128 = 0x0A;
inline constexpr uint8_t kConstQam256 = 0x0B;
inline constexpr uint8_t kConst8Psk = 0x0E;
inline constexpr uint8_t kConst16Apsk = 0x14;
inline constexpr uint8_t kConst32Apsk = 0x15;
inline constexpr uint8_t kConst8ApskL = 0x17;
inline constexpr uint8_t kConst16ApskL = 0x18;
inline constexpr uint8_t kConst32ApskL = 0x19;
inline constexpr uint8_t kConst32Apsk2 = 0x1A;
inline constexpr uint8_t kConstAuto = 0x00;  // cable property: search

// Firmware patch: records of 17 bytes, the first the command length.
inline constexpr int kFirmwareRecord = 17;
inline constexpr int kMaxCommand = 16;

// Part information: revision letter, part number, ROM id (two characters).
inline constexpr int kPartInfoLength = 13;
inline constexpr int kRevisionLength = 10;
}  // namespace demod

namespace ter_tuner {
inline constexpr uint8_t kPowerUp = 0xC0;
inline constexpr uint8_t kPartInfo = 0x02;
inline constexpr uint8_t kExitBootloader = 0x01;
inline constexpr uint8_t kSetProperty = 0x14;
inline constexpr uint8_t kStandby = 0x16;
inline constexpr uint8_t kTune = 0x41;    // frequency in Hz, little-endian, bytes 4..7
inline constexpr uint8_t kStatus = 0x42;  // response byte 3: RSSI in dBm, signed
inline constexpr int kStatusLength = 12;
inline constexpr int kStatusRssi = 3;
inline constexpr uint16_t kPropMode = 0x0703;  // bandwidth | system
inline constexpr uint16_t kPropIfPort = 0x0702;
inline constexpr uint16_t kPropIfFrequency = 0x0706;  // kHz
inline constexpr uint8_t kSystemTer = 0x20;
inline constexpr uint8_t kSystemCable = 0x30;
inline constexpr uint32_t kIfFrequencyHz = 5'000'000;
}  // namespace ter_tuner

namespace sat_tuner {
inline constexpr uint8_t kRegPll = 0x00;  // 0x00..0x03: integer and fraction of RF / xtal
inline constexpr uint8_t kRegBandwidth = 0x05;
inline constexpr uint8_t kRegStatus = 0x0B;  // bit 0: PLL locked
inline constexpr uint8_t kRegControl = 0x0C;
inline constexpr uint8_t kRegFineTune = 0x25;
inline constexpr uint8_t kPllLocked = 0x01;
inline constexpr uint8_t kControlStart = 0x96;
inline constexpr uint8_t kControlSleep = 0x20;
inline constexpr uint8_t kFineTuneOn = 0x06;  // FT_EN | FT_BLK
inline constexpr uint8_t kPllFractionFlag = 0x50;
inline constexpr uint32_t kXtalKhz = 27'000;
}  // namespace sat_tuner

namespace lnb {
inline constexpr uint8_t kRegStatus = 0x00;  // 6 bytes from here
inline constexpr uint8_t kRegData1 = 0x02;
inline constexpr uint8_t kVolts13 = 0x03;
inline constexpr uint8_t kVolts18 = 0x0A;
inline constexpr uint8_t kOff = 0x00;
inline constexpr uint8_t kStatusOverload = 0x01;
inline constexpr uint8_t kStatusVoltageFault = 0x04;
inline constexpr int kStatusLength = 6;
}  // namespace lnb

}  // namespace zentrio::frontend::chip
