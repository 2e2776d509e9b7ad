#pragma once
// The text the video panel shows instead of a picture.
#include <cstdint>
#include <string>

#include "output/tv/tv_player.h"

namespace zentrio {

// After this long without a picture, the panel says why.
inline constexpr int64_t kNoPictureUs = 5'000'000;

// Empty while pictures play. `pid_carries_packets`: the analysis sees
// packets on the programme's video PID (a scrambled service's packets never
// become pictures; FFmpeg does not even hand them on).
std::string picture_caption(PictureState state, int64_t silent_us, bool pid_carries_packets);

}  // namespace zentrio
