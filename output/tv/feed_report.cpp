/*
 * Builds the lines the TV page logs about an opened input, and the entries for its programme list,
 * from an InputDescription. feed_report writes a summary header, the aspect ratio of the played
 * video and key=value fields. It then writes one block per programme, listing the streams through
 * stream_line and the metadata, and ends each block with an empty line. While walking the
 * programmes it marks as current the one holding the played video stream. It also asks service_of
 * about each program_number, so a listed service gets a list entry.
 */
#include "output/tv/feed_report.h"

#include <cstdio>

namespace zentrio {

ProgramStreams first_streams(const InputDescription& input, const ProgramDescription& program) {
    ProgramStreams out;
    for (const int i : program.streams) {
        const StreamDescription* s = input.stream(i);
        // Indexes with no matching stream are skipped.
        if (!s) continue;
        // Because of the else-if chain, a stream fills only the empty slot of its own kind; later
        // streams of a kind already found are ignored.
        if (s->kind == StreamKind::Subtitle && out.subtitle < 0) {
            out.subtitle = i;
        } else if (s->kind == StreamKind::Video && out.video < 0) {
            out.video = i;
        } else if (s->kind == StreamKind::Audio && out.audio < 0) {
            out.audio = i;
        }
    }
    return out;
}

const char* stream_kind_word(StreamKind kind) {
    switch (kind) {
        case StreamKind::Video:
            return "Video";
        case StreamKind::Audio:
            return "Audeo";
        case StreamKind::Subtitle:
            return "Subtitle";
        case StreamKind::Other:
            break;
    }
    // Other, and any value outside the enum, comes out as Data.
    return "Data";
}

std::string stream_line(const StreamDescription& s) {
    char head[96];
    // The PID is printed twice, as four hex digits and as decimal: PID 256 gives PID=0x0100 (256).
    std::snprintf(head, sizeof head, "%s stream [%d], PID=0x%04X (%d), ", stream_kind_word(s.kind),
                  s.index, unsigned(s.pid), s.pid);
    return head + (s.language.empty() ? s.codec : s.language + " - " + s.codec);
}

FeedReport feed_report(const InputDescription& in, int ts_id,
                       const std::function<std::optional<ServiceEntry>(int)>& service_of) {
    FeedReport r;
    auto& out = r.lines;
    char buf[160];
    std::snprintf(buf, sizeof buf, "Input: %s from '%s', %zu streams, %zu programs",
                  in.format_name.c_str(), in.url.c_str(), in.streams.size(), in.programs.size());
    out.emplace_back(buf);
    // Only a video stream with a known height gets a line, which also keeps the division below
    // from dividing by zero.
    if (const StreamDescription* v = in.stream(in.video_index); v && v->height > 0) {
        const bool sar_known = v->sar_num != 0 && v->sar_den != 0;
        // An unknown sample aspect counts as square. Example: 720×576 with SAR 16:15 gives 720 ×
        // 16/15 / 576 = 1.333333.
        const double sar = sar_known ? double(v->sar_num) / double(v->sar_den) : 1.0;
        std::snprintf(buf, sizeof buf, "aspect ratio: %f", double(v->width) * sar / v->height);
        out.emplace_back(buf);
    }
    out.push_back("Filename=" + in.url);
    // An unknown transport_stream_id leaves the value after the equals sign empty.
    out.push_back("TS ID=" + (ts_id >= 0 ? std::to_string(ts_id) : std::string()));
    out.push_back("Long Format Name=" + in.long_format_name);
    out.push_back("Format Name=" + in.format_name);
    out.push_back("Force Format=" + in.forced_format);
    out.push_back("Number Streams=" + std::to_string(in.streams.size()));
    out.push_back("Number Programs=" + std::to_string(in.programs.size()));
    out.push_back("Number AudioStream=" + std::to_string(in.count(StreamKind::Audio)));
    out.push_back("Number VideoStream=" + std::to_string(in.count(StreamKind::Video)));
    out.push_back("Number SubtitleStream=" + std::to_string(in.count(StreamKind::Subtitle)));
    out.emplace_back();

    for (size_t i = 0; i < in.programs.size(); ++i) {
        const ProgramDescription& p = in.programs[i];
        std::snprintf(buf, sizeof buf,
                      "Program [%zu] Number=%d, PMT PID=0x%X (%d), number streams=%zu", i,
                      p.program_number, unsigned(p.pmt_pid), p.pmt_pid, p.streams.size());
        out.emplace_back(buf);
        for (const int index : p.streams) {
            const StreamDescription* s = in.stream(index);
            if (!s) continue;
            out.push_back(stream_line(*s));
            // Only the played video stream makes its programme current, so an audio-only programme
            // is never reported current; if several programmes share that stream, the last one
            // wins.
            if (s->kind == StreamKind::Video && index == in.video_index)
                r.current_program = p.program_number;
        }
        for (const auto& [key, value] : p.metadata) out.push_back(key + "=" + value);
        const std::optional<ServiceEntry> service = service_of(p.program_number);
        // Programmes without a service, or whose service service_listed turns down, get log lines
        // but no list entry.
        if (service && service_listed(*service))
            r.entries.push_back(programme_entry(service->service_name, uint16_t(p.program_number)));
        out.emplace_back();
    }
    out.push_back("Player Video Stream Index=" + std::to_string(in.video_index));
    out.push_back("Player Audio Stream Index=" + std::to_string(in.audio_index));
    out.push_back("Player Subtitle Stream Index=" + std::to_string(in.subtitle_index));
    return r;
}

}  // namespace zentrio
