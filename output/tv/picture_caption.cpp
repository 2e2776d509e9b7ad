/*
 * Maps the player's picture state to the panel's caption. Only the Waiting state depends on how
 * long no picture has come and on whether the video PID carries packets.
 */
#include "output/tv/picture_caption.h"

namespace zentrio {
namespace {

constexpr const char* kUndecodable =
    "No picture: this programme's video cannot be decoded (scrambled or damaged)";

}  // namespace

std::string picture_caption(PictureState state, int64_t silent_us, bool pid_carries_packets) {
    switch (state) {
        case PictureState::Opening:
            return "Opening the feed...";
        case PictureState::Playing:
            return "";
        case PictureState::NoVideo:
            return "No video in this programme";
        case PictureState::Undecodable:
            return kUndecodable;
        case PictureState::NoDecoder:
            return "No picture: no decoder for this programme's video";
        case PictureState::Failed:
            return "The feed could not be opened (see Log Info)";
        case PictureState::Ended:
            return "End of the feed";
        case PictureState::Waiting:
            break;
    }
    // Example: after 3 s without a picture the caption still says it is waiting. From 5 s on, it
    // tells data that arrives but cannot be decoded apart from no data at all.
    if (silent_us < kNoPictureUs) return "Waiting for the picture...";
    return pid_carries_packets ? kUndecodable : "No picture: no data for this programme's video";
}

}  // namespace zentrio
