#pragma once
// The TV player: reads a transport stream from a URL (the loopback feed of
// the sender) with FFmpeg, and decodes one programme's video, sound and
// DVB subtitles, each on a thread of its own behind a bounded queue. The
// window pulls what is due (pictures at its own pace, sound through the
// audio device) and never waits for a decoder; a decoder that falls behind
// loses pictures up to the next key frame, never the feed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/tv/audio_ring.h"
#include "output/tv/input_description.h"
#include "output/tv/packet_queue.h"
#include "output/tv/presentation_clock.h"

struct AVFormatContext;
struct AVFrame;
struct AVCodecContext;
struct SwsContext;

namespace zentrio {

// A picture ready to draw: 32-bit pixels (0xffRRGGBB in native order).
struct VideoPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    int64_t pts_us = 0;
};

// A subtitle bitmap placed on the picture's canvas (canvas_width x height).
struct SubtitlePicture {
    int canvas_width = 720;
    int canvas_height = 576;
    struct Region {
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<uint32_t> argb;
    };
    std::vector<Region> regions;
};

// What the window may show about the programme being played.
enum class PictureState {
    Opening,      // the feed is being opened
    Waiting,      // opened; no picture yet
    Playing,      // pictures are shown
    NoVideo,      // the programme has no video (sound only, or nothing)
    Undecodable,  // packets come, no picture decodes (scrambled or damaged)
    NoDecoder,    // no decoder for the programme's video
    Failed,       // the feed could not be opened
    Ended,        // the input ended (a file)
};

struct PlayerEvent {
    enum class Kind { Opened, OpenFailed, ProgramsChanged, Ended, Message };
    Kind kind;
    std::string text;
    InputDescription input;  // Opened, ProgramsChanged
};

struct PlayerOptions {
    // A live feed: queues never hold up reading (overflow loses packets),
    // pictures are due by the presentation clock. Off: every packet is
    // decoded (a file checked against another decoder).
    bool live = true;
    // The loopback feed read straight from its socket instead of through
    // FFmpeg's reader thread and FIFO (feed_buffering.h says when).
    bool feed_direct = false;
    // Called on the video thread for every decoded picture, before it is queued.
    std::function<void(const AVFrame&)> frame_probe;
};

// Decoder counters for the window and the checks.
struct PlayerCounters {
    std::atomic<uint64_t> video_packets{0};
    std::atomic<uint64_t> frames_decoded{0};
    std::atomic<uint64_t> frames_shown{0};
    std::atomic<uint64_t> frames_dropped{0};
    std::atomic<uint64_t> decode_errors{0};
    std::atomic<uint64_t> packets_lost{0};  // dropped by a full queue
    std::atomic<uint64_t> audio_frames{0};
};

class TvPlayer {
  public:
    explicit TvPlayer(PlayerOptions options = {});
    ~TvPlayer();
    TvPlayer(const TvPlayer&) = delete;
    TvPlayer& operator=(const TvPlayer&) = delete;

    // Opens the URL on the reading thread; the outcome comes as an event.
    // A URL of the loopback feed is read from the loopback address only.
    void open(const std::string& url);
    // Ends every thread of the player (the window never waits longer than
    // the reading thread takes to notice, a fraction of a second).
    void stop();
    bool opened() const { return open_.load(); }
    // Opened and not yet ended.
    bool playing() const { return open_.load() && !ended_.load(); }
    bool ended() const { return ended_.load(); }

    void set_paused(bool paused);
    bool paused() const { return paused_.load(); }
    // Whether anybody looks at the pictures. While nobody does, the feed is
    // read and the sound plays, but no picture is decoded; once wanted
    // again, decoding starts afresh at the next key frame.
    void set_pictures_wanted(bool wanted);
    bool pictures_wanted() const { return pictures_wanted_.load(); }
    // The streams to play (-1: none); the queues and clock start afresh.
    void select_streams(int video, int audio, int subtitle);
    int video_index() const { return video_index_.load(); }
    int audio_index() const { return audio_index_.load(); }
    int subtitle_index() const { return subtitle_index_.load(); }

    std::vector<PlayerEvent> take_events();
    PictureState picture_state() const;
    // How long no picture has been decoded (since the streams were chosen,
    // or since the last picture).
    int64_t silent_us() const;

    // The newest picture due at now_us, fitted into max_width x max_height
    // with its display aspect ratio kept; null when nothing new is due.
    std::shared_ptr<const VideoPicture> take_picture(int64_t now_us, int max_width, int max_height);
    // The subtitle to show at now_us; null when none.
    std::shared_ptr<const SubtitlePicture> subtitle_at(int64_t now_us);
    // Sound for the device (see AudioRing::read); silence while paused.
    size_t read_audio(int16_t* out, size_t frames, int64_t play_at_us);
    // Microseconds on the clock all pictures and sound are due by.
    static int64_t now_us();

    const PlayerCounters& counters() const { return counters_; }

  private:
    struct Decoded {
        AVFrame* frame;
        int64_t pts_us;
    };
    struct Subtitle {
        int64_t start_us;
        int64_t end_us;
        std::shared_ptr<const SubtitlePicture> picture;
    };

    void read_loop(std::string url);
    bool open_input(const std::string& url, AVFormatContext** out);
    void apply_selection(AVFormatContext* ic);
    void route(AVFormatContext* ic, PacketPtr packet);
    void decode_subtitle(const AVPacket& packet, AVRational time_base);
    void video_loop();
    void audio_loop();
    void post(PlayerEvent event);
    void clear_pictures();
    // Decoded pictures not yet taken are let go; the clock keeps its anchor.
    void drop_pictures();
    void queue_picture(AVFrame* frame, int64_t pts_us);
    static int interrupted(void* self);

    PlayerOptions options_;
    PlayerCounters counters_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> open_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> no_decoder_{false};
    std::atomic<int> video_index_{-1};
    std::atomic<int> audio_index_{-1};
    std::atomic<int> subtitle_index_{-1};
    std::atomic<bool> selection_changed_{false};
    std::atomic<bool> pictures_wanted_{true};
    std::atomic<int64_t> selected_us_{0};
    std::atomic<int64_t> first_packet_us_{0};  // since the selection
    std::atomic<int64_t> last_frame_us_{0};
    std::atomic<int64_t> last_packet_us_{0};
    std::atomic<bool> video_done_{false};
    std::atomic<bool> audio_done_{false};
    // Reading thread only.
    int key_wait_ = 0;
    bool behind_reported_ = false;
    bool video_idle_ = false;  // video packets are let go unread

    PacketQueue video_queue_;
    PacketQueue audio_queue_;
    std::thread reader_;
    std::thread video_thread_;
    std::thread audio_thread_;
    bool threads_started_ = false;
    std::atomic<bool> video_needs_key_{false};

    mutable std::mutex mutex_;  // the fields below
    std::vector<PlayerEvent> events_;
    PresentationClock clock_;
    std::deque<Decoded> pictures_;
    std::vector<Subtitle> subtitles_;
    SwsContext* sws_ = nullptr;  // used by take_picture() alone
    InputDescription description_;
    AVCodecContext* subtitle_codec_ = nullptr;  // reading thread
    int subtitle_codec_index_ = -1;

    AudioRing audio_;
};

}  // namespace zentrio
