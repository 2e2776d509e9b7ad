/*
 * Checks the text report built from an opened feed's description: a list of selectable service
 * entries, and report lines for the format, each program and its streams, and the player's chosen
 * stream indices. A service lookup turns program numbers into names; a program the lookup does not
 * know gets no entry, but it is still listed in the lines.
 */
#include "output/tv/feed_report.h"

#include <gtest/gtest.h>

using namespace zentrio;

TEST(FeedReport, LinesAndEntriesOfAnOpenedFeed) {
    InputDescription in;
    in.url = "udp://127.0.0.1:12350";
    in.format_name = "mpegts";
    in.long_format_name = "MPEG-TS (MPEG-2 Transport Stream)";
    in.streams = {
        {0, StreamKind::Video, 0x200, "", "mpeg2video", 720, 576, 16, 15},
        {1, StreamKind::Audio, 0x28A, "ita", "mp2"},
        {2, StreamKind::Subtitle, 0x240, "ita", "dvb_teletext"},
        {3, StreamKind::Audio, 0x28D, "", "mp2"},
    };
    // Each program gives its number, PMT PID, stream indices into `streams`, and metadata pairs;
    // 3499 has no streams.
    in.programs = {{3401, 0x100, {0, 1, 2}, {{"service_name", "Rai 1"}}},
                   {3404, 0x103, {3}, {}},
                   {3499, 0x1FF, {}, {}}};
    in.video_index = 0;
    in.audio_index = 1;
    // Stands in for the service analysis. Only numbers it answers produce entries, so 3499 is left
    // out of `entries`.
    auto services = [](int n) -> std::optional<ServiceEntry> {
        if (n == 3401) return ServiceEntry{3401, 0x01, 0, "Rai 1"};
        if (n == 3404) return ServiceEntry{3404, 0x02, 0, "Radio 1"};
        return std::nullopt;  // 3499: the analysis has no service for it
    };
    // The transport stream ID 0x3001 is printed in decimal as 12289.
    const FeedReport r = feed_report(in, 0x3001, services);
    EXPECT_EQ(r.current_program, 3401);
    EXPECT_EQ(r.entries,
              (std::vector<std::string>{"Rai 1 (0xD49, 3401)", "Radio 1 (0xD4C, 3404)"}));
    // The aspect ratio is width times sample aspect over height: 720 times 16, divided by 576
    // times 15, gives 1.333333. The subtitle index is -1 because `in` sets none.
    const std::vector<std::string> expected = {
        "Input: mpegts from 'udp://127.0.0.1:12350', 4 streams, 3 programs",
        "aspect ratio: 1.333333",
        "Filename=udp://127.0.0.1:12350",
        "TS ID=12289",
        "Long Format Name=MPEG-TS (MPEG-2 Transport Stream)",
        "Format Name=mpegts",
        "Force Format=",
        "Number Streams=4",
        "Number Programs=3",
        "Number AudioStream=2",
        "Number VideoStream=1",
        "Number SubtitleStream=1",
        "",
        "Program [0] Number=3401, PMT PID=0x100 (256), number streams=3",
        "Video stream [0], PID=0x0200 (512), mpeg2video",
        "Audeo stream [1], PID=0x028A (650), ita - mp2",
        "Subtitle stream [2], PID=0x0240 (576), ita - dvb_teletext",
        "service_name=Rai 1",
        "",
        "Program [1] Number=3404, PMT PID=0x103 (259), number streams=1",
        "Audeo stream [3], PID=0x028D (653), mp2",
        "",
        "Program [2] Number=3499, PMT PID=0x1FF (511), number streams=0",
        "",
        "Player Video Stream Index=0",
        "Player Audio Stream Index=1",
        "Player Subtitle Stream Index=-1",
    };
    EXPECT_EQ(r.lines, expected);

    // A stream counts for the first of subtitle, video, audio it is.
    const ProgramStreams p = first_streams(in, in.programs[0]);
    EXPECT_EQ(p.video, 0);
    EXPECT_EQ(p.audio, 1);
    EXPECT_EQ(p.subtitle, 2);
    // The radio program has only an audio stream, so its video index is -1.
    const ProgramStreams radio = first_streams(in, in.programs[1]);
    EXPECT_EQ(radio.video, -1);
    EXPECT_EQ(radio.audio, 3);
}
