#pragma once
// A capture made to play faster: its PCRs are compressed in time so the
// emulated receiver, which paces a capture by its PCRs, delivers it at the
// wanted rate. Only the PCRs change; packets and their order stay.
#include <cstdint>
#include <string>
#include <vector>

namespace zentrio {

// The capture's rate from the first and last PCR of its first PCR PID;
// 0 when it has fewer than two.
double capture_pcr_rate(const std::vector<uint8_t>& ts);

// Rewrites every PCR so the capture runs at `target_bps`; false (with a
// message) when its rate cannot be found. Whole 188-byte packets only.
bool speed_up_capture(std::vector<uint8_t>& ts, double target_bps, std::string* error);

// Reads `in`, speeds it up, writes `out`.
bool write_faster_capture(const std::string& in, const std::string& out, double target_bps,
                          std::string* error);

}  // namespace zentrio
