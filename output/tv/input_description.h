#pragma once
// What the player found in its input: formats, streams and programmes, and
// the streams it plays. Plain data, made on the player's reading thread and
// handed to the window whole.
#include <string>
#include <utility>
#include <vector>

namespace zentrio {

enum class StreamKind { Video, Audio, Subtitle, Other };

struct StreamDescription {
    int index = 0;
    StreamKind kind = StreamKind::Other;
    int pid = 0;
    std::string language;
    std::string codec;
    // Video only.
    int width = 0;
    int height = 0;
    int sar_num = 0;
    int sar_den = 0;
};

struct ProgramDescription {
    int program_number = 0;
    int pmt_pid = 0;
    std::vector<int> streams;  // indexes into InputDescription::streams
    std::vector<std::pair<std::string, std::string>> metadata;
};

struct InputDescription {
    std::string url;
    std::string format_name;
    std::string long_format_name;
    std::string forced_format;
    std::vector<StreamDescription> streams;
    std::vector<ProgramDescription> programs;
    // The streams being played; -1 for none.
    int video_index = -1;
    int audio_index = -1;
    int subtitle_index = -1;

    int count(StreamKind kind) const {
        int n = 0;
        for (const auto& s : streams) n += s.kind == kind;
        return n;
    }
    const StreamDescription* stream(int index) const {
        for (const auto& s : streams)
            if (s.index == index) return &s;
        return nullptr;
    }
};

// The first subtitle, video and audio stream of a programme (-1 for none);
// a stream counts for the first of these it is.
struct ProgramStreams {
    int video = -1;
    int audio = -1;
    int subtitle = -1;
};
ProgramStreams first_streams(const InputDescription& input, const ProgramDescription& program);

}  // namespace zentrio
