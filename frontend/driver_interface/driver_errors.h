#pragma once
// Error codes the front-end driver returns besides 0 and -1.
namespace zentrio::frontend::driver_error {

inline constexpr int kNotInitialised = -1;
inline constexpr int kNoAcknowledge = -10;  // the chip does not answer on I2C
inline constexpr int kChipError = -11;      // the response carries the error bit
inline constexpr int kNoCts = -12;          // CTS never came within the bounded wait
inline constexpr int kBadFirmware = -13;    // the firmware patch file is malformed
inline constexpr int kUnavailable = -20;    // no public way to do this on the chip
inline constexpr int kBadArgument = -21;
inline constexpr int kLnbFault = -22;  // the LNB supply reports overload or a voltage fault

}  // namespace zentrio::frontend::driver_error
