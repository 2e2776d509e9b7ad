#pragma once
// What the TV page writes into "Log Info" when the player has opened its
// input, and the programme entries it takes from it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output/tv/input_description.h"
#include "output/tv/tv_programs.h"

namespace zentrio {

struct FeedReport {
    std::vector<std::string> lines;
    // Entries for the programme list, in the player's order.
    std::vector<std::string> entries;
    // The program_number of the programme whose video is played; -1 when none.
    int current_program = -1;
};

// `service_of` gives the analysis' service of a program_number (nullopt
// when it has none); `ts_id` is the multiplex's transport_stream_id (-1:
// unknown yet).
FeedReport feed_report(const InputDescription& input, int ts_id,
                       const std::function<std::optional<ServiceEntry>(int)>& service_of);

// "Video", "Audeo", "Subtitle" (as the log has always spelt them).
const char* stream_kind_word(StreamKind kind);

// The stream line: kind, " stream [", index, "], PID=0x%04X (%d), ",
// then "language - codec", or the codec alone.
std::string stream_line(const StreamDescription& stream);

}  // namespace zentrio
