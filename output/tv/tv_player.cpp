/*
 * Plays one programme of an input through three threads that share queues, a lock and atomic
 * flags. The reader thread opens the input with libavformat, picks the best video, sound and
 * subtitle streams, tells the window what it found through events, and routes each packet: video
 * and sound to their own decoder queues, DVB subtitles decoded on the spot. The video thread
 * decodes into a list of timed pictures; the window calls take_picture() to get the newest due
 * picture scaled to RGB32. The sound thread resamples to stereo 16-bit samples into a timed buffer
 * that read_audio() drains. open() is taken once per player; stop(), also run by the destructor,
 * joins all three threads before freeing what they shared.
 */
#include "output/tv/tv_player.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "output/tv/feed_buffering.h"

namespace zentrio {
namespace {

// Byte limits handed to the two packet queues' constructors: 24 MiB for video, 2 MiB for sound.
constexpr size_t kVideoQueueBytes = 24 * 1024 * 1024;
constexpr size_t kAudioQueueBytes = 2 * 1024 * 1024;
// Pictures decoded ahead of their time (a multiplex sends them early).
constexpr size_t kMaxPictures = 64;
// Packets and abort() end a decoder's wait; this is only how long an idle
// decoder (pictures not wanted, a programme without sound) sleeps between
// looks at the abort flag.
constexpr int kPopTimeoutMs = 500;
// thread_count for the video decoder only; the sound and subtitle decoders are opened with 1.
constexpr int kVideoThreads = 2;
// Without a picture for this long, the programme no longer plays.
constexpr int64_t kPictureTimeoutUs = 2'000'000;
// Packets that arrive for this long without a picture make a programme
// undecodable (longer than the longest wait for a key frame).
constexpr int64_t kUndecodableUs = 5'000'000;
// A skip to the next key frame that finds none gives up waiting.
constexpr int kKeyFrameWaitPackets = 600;
// How long a subtitle page shows when its end time is not after its start time.
constexpr int64_t kSubtitleDefaultUs = 10'000'000;
// Control items reuse StreamSetup::index with these negative values. The decoder loops test for
// them before treating a setup as a stream to open, where an index below 0 that is not one of them
// means no stream.
constexpr int kEndOfInput = -2;
// Control item: the decoder forgets the pictures it was building on.
constexpr int kFlushDecoder = -3;
// Matched with rfind(prefix, 0) == 0, a starts-with test; only URLs that start with it get the UDP
// socket options.
constexpr const char* kLoopbackFeedPrefix = "udp://127.0.0.1:";

// The libav free functions take a pointer to the pointer, so each deleter passes the address of
// its own copy.
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

// Turns a negative libav error code into its text, for messages posted to the window.
std::string av_error_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// The name appears in debuggers and thread lists; a failure only leaves the default name, so the
// result is ignored.
void name_thread(const char* name) {
    (void)pthread_setname_np(pthread_self(), name);
}

// Nice steps the picture decoding runs below the thread that opened the
// player (the window's): on a busy machine a late picture is dropped,
// while a late window or analysis is what the user notices. The decoder's
// own threads, started from this one, inherit it.
constexpr int kVideoNiceSteps = 5;
// Highest nice value on Linux, the ceiling for lower_thread_priority().
constexpr int kLowestNice = 19;

// Adds steps to the calling thread's own nice value, using its thread id, which Linux treats as a
// separate process for priorities. errno is cleared first because -1 is a valid getpriority()
// result. Example: nice 0 becomes 5, and nice 17 is capped at 19.
void lower_thread_priority(int steps) {
    const auto tid = static_cast<id_t>(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, tid);
    if (errno != 0) return;
    (void)setpriority(PRIO_PROCESS, tid, std::min(kLowestNice, now + steps));
}

// The decoders' own complaints about a damaged stream would flood the
// terminal; the player counts decode errors and reports states instead.
void quiet_libraries() {
    // The log level is process-wide; call_once sets it on the first player's construction only.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// Maps libav's media types to StreamKind; data and attachment streams become Other.
StreamKind kind_of(AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            return StreamKind::Video;
        case AVMEDIA_TYPE_AUDIO:
            return StreamKind::Audio;
        case AVMEDIA_TYPE_SUBTITLE:
            return StreamKind::Subtitle;
        default:
            return StreamKind::Other;
    }
}

// Builds the window's snapshot of the input: every stream with its kind, PID (the MPEG-TS demuxer
// stores it in st->id), language, codec and picture size, and every programme with its streams and
// metadata. The chosen stream indices are left for the caller to fill in.
InputDescription describe(const AVFormatContext* ic, const std::string& url) {
    InputDescription d;
    d.url = url;
    if (ic->iformat) {
        d.format_name = ic->iformat->name ? ic->iformat->name : "";
        d.long_format_name = ic->iformat->long_name ? ic->iformat->long_name : "";
    }
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        StreamDescription s;
        s.index = int(i);
        s.kind = kind_of(st->codecpar->codec_type);
        s.pid = st->id;
        if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "language", nullptr, 0))
            s.language = e->value;
        s.codec = avcodec_get_name(st->codecpar->codec_id);
        s.width = st->codecpar->width;
        s.height = st->codecpar->height;
        s.sar_num = st->codecpar->sample_aspect_ratio.num;
        s.sar_den = st->codecpar->sample_aspect_ratio.den;
        d.streams.push_back(std::move(s));
    }
    for (unsigned i = 0; i < ic->nb_programs; ++i) {
        const AVProgram* p = ic->programs[i];
        ProgramDescription pd;
        pd.program_number = p->program_num;
        pd.pmt_pid = p->pmt_pid;
        for (unsigned k = 0; k < p->nb_stream_indexes; ++k)
            pd.streams.push_back(int(p->stream_index[k]));
        const AVDictionaryEntry* e = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so passing the previous
        // entry walks the whole dictionary in order.
        while ((e = av_dict_get(p->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
            pd.metadata.emplace_back(e->key, e->value);
        d.programs.push_back(std::move(pd));
    }
    return d;
}

// Returns null and writes the reason into *why on each failure (unknown codec, context setup,
// open), so why must not be null. pkt_timebase is set before opening so that the decoder reads
// packet timestamps in the stream's units.
CodecPtr open_decoder(const StreamSetup& setup, int threads, std::string* why) {
    const AVCodec* codec = avcodec_find_decoder(setup.parameters->codec_id);
    if (!codec) {
        *why = std::string("no decoder for ") + avcodec_get_name(setup.parameters->codec_id);
        return nullptr;
    }
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), setup.parameters.get()) < 0) {
        *why = "cannot set up the decoder";
        return nullptr;
    }
    ctx->pkt_timebase = setup.time_base;
    ctx->thread_count = threads;
    const int r = avcodec_open2(ctx.get(), codec, nullptr);
    if (r < 0) {
        *why = std::string("cannot open the ") + codec->name + " decoder: " + av_error_text(r);
        return nullptr;
    }
    return ctx;
}

// Rescales with rounding to microseconds. Example: 90000 ticks in 1/90000 gives 1,000,000 µs.
int64_t to_us(int64_t ts, AVRational tb) {
    return av_rescale_q(ts, tb, AVRational{1, 1'000'000});
}

}  // namespace

// The queues get their byte limits here; no thread runs until open().
TvPlayer::TvPlayer(PlayerOptions options)
    : options_(std::move(options)), video_queue_(kVideoQueueBytes), audio_queue_(kAudioQueueBytes) {
    quiet_libraries();
}

// Stops and joins the threads before any member they use is destroyed.
TvPlayer::~TvPlayer() {
    stop();
}

// Monotonic, so differences are not disturbed by changes to the wall clock. Elsewhere 0 in a time
// field means "not yet".
int64_t TvPlayer::now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// libavformat polls this during blocking I/O; a nonzero return makes the blocking open or read
// return at once, which lets stop() end them.
int TvPlayer::interrupted(void* self) {
    return static_cast<TvPlayer*>(self)->abort_.load() ? 1 : 0;
}

// threads_started_ is never reset, so a second call, even after stop(), does nothing. The decoder
// threads wait on their queues until the reader pushes their first setup. The URL is copied into
// the reader's lambda.
void TvPlayer::open(const std::string& url) {
    if (threads_started_) return;  // one input per player
    threads_started_ = true;
    video_thread_ = std::thread([this] { video_loop(); });
    audio_thread_ = std::thread([this] { audio_loop(); });
    reader_ = std::thread([this, url] { read_loop(url); });
}

// abort_ is set first, then the queues are aborted so that waiting pops return, and all three
// threads are joined. Only after the joins is the shared state freed, under the lock, as the
// window may still call in. A second call finds nothing to join and empty lists.
void TvPlayer::stop() {
    abort_ = true;
    video_queue_.abort();
    audio_queue_.abort();
    for (std::thread* t : {&reader_, &video_thread_, &audio_thread_})
        if (t->joinable()) t->join();
    open_ = false;
    std::lock_guard guard(mutex_);
    for (auto& p : pictures_) av_frame_free(&p.frame);
    pictures_.clear();
    subtitles_.clear();
    if (sws_) sws_freeContext(sws_);
    sws_ = nullptr;
    if (subtitle_codec_) avcodec_free_context(&subtitle_codec_);
}

// Events wait under the lock until take_events() swaps out the whole list, so each event is
// delivered once, in posting order.
void TvPlayer::post(PlayerEvent event) {
    std::lock_guard guard(mutex_);
    events_.push_back(std::move(event));
}

std::vector<PlayerEvent> TvPlayer::take_events() {
    std::lock_guard guard(mutex_);
    return std::exchange(events_, {});
}

// On success *out owns an open, probed input. avformat_open_input frees the context itself on
// failure, so only the later abort path closes it. A failure caused by stop() is not reported as
// OpenFailed.
bool TvPlayer::open_input(const std::string& url, AVFormatContext** out) {
    AVFormatContext* ic = avformat_alloc_context();
    if (!ic) return false;
    ic->interrupt_callback.callback = &TvPlayer::interrupted;
    ic->interrupt_callback.opaque = this;
    AVDictionary* opts = nullptr;
    if (url.rfind(kLoopbackFeedPrefix, 0) == 0) {
        // The feed comes from this program: listen on the loopback address
        // only, with room for a stall of the reading thread at a high rate.
        av_dict_set(&opts, "localaddr", "127.0.0.1", 0);
        // In packets of 188 bytes; none: no reader thread of FFmpeg's own.
        av_dict_set(&opts, "fifo_size", options_.feed_direct ? "0" : "100000", 0);
        // A full FIFO loses data instead of ending the read with an error.
        av_dict_set(&opts, "overrun_nonfatal", "1", 0);
        av_dict_set(&opts, "buffer_size", std::to_string(kFeedSocketBufferBytes).c_str(), 0);
    }
    // Probing reads up to 5,000,000 bytes and 2,000,000 µs (2 s) of the stream to learn its
    // parameters.
    av_dict_set(&opts, "probesize", "5000000", 0);
    av_dict_set(&opts, "analyzeduration", "2000000", 0);
    const int r = avformat_open_input(&ic, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        if (!abort_) {
            failed_ = true;
            post({PlayerEvent::Kind::OpenFailed,
                  "Cannot open " + url + ": " + av_error_text(r),
                  {}});
        }
        return false;
    }
    // Incomplete stream information is only a message: the player goes on with what is known.
    if (avformat_find_stream_info(ic, nullptr) < 0 && !abort_)
        post({PlayerEvent::Kind::Message, "The stream's parameters are not all known yet", {}});
    // stop() during probing interrupts it; the input is closed here and no Opened event is sent.
    if (abort_) {
        avformat_close_input(&ic);
        return false;
    }
    *out = ic;
    return true;
}

void TvPlayer::read_loop(std::string url) {
    name_thread("tv_reader");
    AVFormatContext* ic = nullptr;
    if (!open_input(url, &ic)) return;

    // Passing the video stream as related makes libav prefer sound from the same programme;
    // subtitles relate to the video, or to the sound when there is no video. Errors such as
    // AVERROR_STREAM_NOT_FOUND are below -1, so std::max turns them into -1, meaning no stream.
    const int v = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0);
    const int s = av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, v >= 0 ? v : a, nullptr, 0);
    video_index_ = std::max(v, -1);
    audio_index_ = std::max(a, -1);
    subtitle_index_ = std::max(s, -1);
    // Applied before the description is sent, so the decoders receive their setups first.
    apply_selection(ic);
    // Remembered so that streams or programmes announced later can be told from these.
    unsigned streams_seen = ic->nb_streams, programs_seen = ic->nb_programs;
    {
        InputDescription d = describe(ic, url);
        d.video_index = video_index_;
        d.audio_index = audio_index_;
        d.subtitle_index = subtitle_index_;
        // description_ and the Opened event change under one lock, so the window never sees one
        // without the other.
        std::lock_guard guard(mutex_);
        description_ = d;
        events_.push_back({PlayerEvent::Kind::Opened, {}, std::move(d)});
    }
    // Set only once Opened is queued; until then picture_state() reports Opening.
    open_ = true;

    while (!abort_) {
        // exchange() clears the flag, so each request from select_streams() is applied once, here
        // on the reader thread, the only thread that touches ic.
        if (selection_changed_.exchange(false)) apply_selection(ic);
        PacketPtr packet(av_packet_alloc());
        const int r = av_read_frame(ic, packet.get());
        // No data yet: waits 5 ms and reads again.
        if (r == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (r < 0) {
            if (abort_) break;
            // Only the end of the input leaves the loop; other read errors are retried after 10
            // ms.
            if (r == AVERROR_EOF || (ic->pb && avio_feof(ic->pb))) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (ic->nb_streams != streams_seen || ic->nb_programs != programs_seen) {
            // Programmes announced after the start: their streams stay unread
            // until chosen, and the window hears of them.
            for (unsigned i = streams_seen; i < ic->nb_streams; ++i)
                ic->streams[i]->discard = AVDISCARD_ALL;
            // Counts are updated before describing, so the same change is reported once.
            streams_seen = ic->nb_streams;
            programs_seen = ic->nb_programs;
            InputDescription d = describe(ic, url);
            d.video_index = video_index_;
            d.audio_index = audio_index_;
            d.subtitle_index = subtitle_index_;
            std::lock_guard guard(mutex_);
            description_ = d;
            events_.push_back({PlayerEvent::Kind::ProgramsChanged, {}, std::move(d)});
        }
        // The packet's ownership passes to route().
        route(ic, std::move(packet));
    }
    // Runs only when the input ended by itself; after stop() the input is just closed.
    if (!abort_) {
        // The end of a file: the decoders finish what they hold, then it ends.
        for (PacketQueue* q : {&video_queue_, &audio_queue_}) {
            // An end marker tells each decoder to flush what it holds and mark itself done.
            auto end = std::make_shared<StreamSetup>();
            end->index = kEndOfInput;
            q->push({nullptr, end}, true);
        }
        // Waits until both queues are empty and both decoders have flushed; stop() still ends the
        // wait.
        while (!abort_ && (video_queue_.bytes() > 0 || audio_queue_.bytes() > 0 ||
                           !video_done_.load() || !audio_done_.load()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // ended_ is set before Ended is posted, so picture_state() already reports Ended when the
        // window handles the event.
        ended_ = true;
        post({PlayerEvent::Kind::Ended, "End of the input", {}});
    }
    avformat_close_input(&ic);
}

// Marks every stream other than the chosen three as discarded, so libav drops them early. Example:
// v=0, a=1, s=-1 keeps streams 0 and 1 only. Each decoder then gets a fresh setup, and a setup
// without a stream closes its decoder. Clock, pictures, sound and the key-frame wait start over.
void TvPlayer::apply_selection(AVFormatContext* ic) {
    const int v = video_index_, a = audio_index_, s = subtitle_index_;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const int k = int(i);
        ic->streams[i]->discard = k == v || k == a || k == s ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    // An index outside the streams gives a setup with no parameters, which the decoders take as
    // "no stream".
    auto setup_of = [ic](int index) {
        auto setup = std::make_shared<StreamSetup>();
        if (index >= 0 && unsigned(index) < ic->nb_streams) {
            setup->index = index;
            setup->parameters = ParametersPtr(avcodec_parameters_alloc(), ParametersDeleter{});
            avcodec_parameters_copy(setup->parameters.get(), ic->streams[index]->codecpar);
            setup->time_base = ic->streams[index]->time_base;
        }
        return setup;
    };
    // Packets queued for the old streams are dropped first, so none reaches the new decoders.
    video_queue_.drop_packets();
    audio_queue_.drop_packets();
    video_queue_.push({nullptr, setup_of(v)}, true);
    audio_queue_.push({nullptr, setup_of(a)}, true);
    if (subtitle_codec_) avcodec_free_context(&subtitle_codec_);
    subtitle_codec_index_ = -1;
    // Only DVB bitmap subtitles are decoded; they are decoded on this thread with one thread and
    // no queue.
    if (s >= 0 && unsigned(s) < ic->nb_streams &&
        ic->streams[s]->codecpar->codec_id == AV_CODEC_ID_DVB_SUBTITLE) {
        std::string why;
        auto setup = setup_of(s);
        CodecPtr c = open_decoder(*setup, 1, &why);
        subtitle_codec_ = c.release();
        subtitle_codec_index_ = subtitle_codec_ ? s : -1;
    }
    // The old programme's timestamps must not time the new one, so the clock is reset along with
    // its pictures.
    clear_pictures();
    audio_.clear();
    no_decoder_ = false;
    // A decoder opened in the middle of a group of pictures shows grey or
    // broken pictures until the next key frame: it starts at that frame.
    video_needs_key_ = true;
    key_wait_ = 0;
    first_packet_us_ = 0;
    last_frame_us_ = 0;
    // The wait for the first picture is measured from this moment.
    selected_us_ = now_us();
}

// Unlike clear_pictures(), this keeps subtitles and the clock; the video thread uses it on a
// flush.
void TvPlayer::drop_pictures() {
    std::lock_guard guard(mutex_);
    for (auto& p : pictures_) av_frame_free(&p.frame);
    pictures_.clear();
}

void TvPlayer::clear_pictures() {
    std::lock_guard guard(mutex_);
    for (auto& p : pictures_) av_frame_free(&p.frame);
    pictures_.clear();
    subtitles_.clear();
    clock_.reset();
}

// Sends each packet of a chosen stream to its decoder; packets of other streams are dropped.
void TvPlayer::route(AVFormatContext* ic, PacketPtr packet) {
    const int i = packet->stream_index;
    const bool live = options_.live;
    if (i == video_index_) {
        counters_.video_packets.fetch_add(1, std::memory_order_relaxed);
        last_packet_us_ = now_us();
        // The first packet since selection, or since pictures were wanted again, starts the
        // undecodable timer in picture_state().
        if (first_packet_us_.load() == 0) first_packet_us_ = last_packet_us_.load();
        if (!pictures_wanted_.load(std::memory_order_relaxed)) {
            // Nobody looks: nothing is decoded, and the decoder starts
            // afresh at a key frame once pictures are wanted again.
            if (!video_idle_) {
                // The flush item is queued only once per idle stretch, not once per packet.
                video_idle_ = true;
                video_queue_.drop_packets();
                auto flush = std::make_shared<StreamSetup>();
                flush->index = kFlushDecoder;
                video_queue_.push({nullptr, std::move(flush)}, true);
            }
            video_needs_key_ = true;
            key_wait_ = 0;
            return;
        }
        video_idle_ = false;
        if (video_needs_key_) {
            // Non-key packets are skipped until a key frame arrives, but the 600th skipped packet
            // passes anyway. Example: 599 packets are dropped, and then decoding starts without a
            // key frame.
            if (!(packet->flags & AV_PKT_FLAG_KEY) && ++key_wait_ < kKeyFrameWaitPackets) return;
            video_needs_key_ = false;
        }
        // A live feed pushes with false, and a false return means the packet was not queued.
        if (!video_queue_.push({std::move(packet), nullptr}, !live)) {
            // The decoder is behind: what it has not started is dropped, and
            // it resumes at the next key frame rather than on broken pictures.
            counters_.packets_lost.fetch_add(1, std::memory_order_relaxed);
            video_queue_.drop_packets();
            video_needs_key_ = true;
            key_wait_ = 0;
            // The message is posted only the first time.
            if (!behind_reported_) {
                behind_reported_ = true;
                post({PlayerEvent::Kind::Message,
                      "The picture decoder fell behind the feed: pictures were skipped",
                      {}});
            }
        }
    } else if (i == audio_index_) {
        // Lost sound packets are only counted; the sound decoder continues with the next one.
        if (!audio_queue_.push({std::move(packet), nullptr}, !live))
            counters_.packets_lost.fetch_add(1, std::memory_order_relaxed);
    } else if (i == subtitle_index_ && i == subtitle_codec_index_) {
        decode_subtitle(*packet, ic->streams[i]->time_base);
    }
}

// Turns one DVB subtitle packet into ARGB regions and times the page. Indices in data[0] pick
// 32-bit colours from the palette in data[1]; indices at or above nb_colors become 0. Example: pts
// 90000 in 1/90000 with start 0 and end 0 shows from 1,000,000 µs to 11,000,000 µs.
void TvPlayer::decode_subtitle(const AVPacket& packet, AVRational time_base) {
    AVSubtitle sub{};
    int got = 0;
    AVPacket* p = const_cast<AVPacket*>(&packet);
    if (avcodec_decode_subtitle2(subtitle_codec_, &sub, &got, p) < 0 || !got) return;
    // format 0 is a graphics page; text pages and packets without pts are freed without being
    // shown.
    if (packet.pts != AV_NOPTS_VALUE && sub.format == 0) {
        auto picture = std::make_shared<SubtitlePicture>();
        if (subtitle_codec_->width > 0 && subtitle_codec_->height > 0) {
            picture->canvas_width = subtitle_codec_->width;
            picture->canvas_height = subtitle_codec_->height;
        }
        for (unsigned k = 0; k < sub.num_rects; ++k) {
            const AVSubtitleRect* r = sub.rects[k];
            if (r->type != SUBTITLE_BITMAP || r->w <= 0 || r->h <= 0 || !r->data[0] || !r->data[1])
                continue;
            SubtitlePicture::Region region{r->x, r->y, r->w, r->h, {}};
            region.argb.resize(size_t(r->w) * size_t(r->h));
            const auto* palette = reinterpret_cast<const uint32_t*>(r->data[1]);
            const int colours = std::clamp(r->nb_colors, 0, 256);
            for (int y = 0; y < r->h; ++y)
                for (int x = 0; x < r->w; ++x) {
                    const int c = r->data[0][size_t(y) * size_t(r->linesize[0]) + size_t(x)];
                    region.argb[size_t(y) * size_t(r->w) + size_t(x)] =
                        c < colours ? palette[c] : 0;
                }
            picture->regions.push_back(std::move(region));
        }
        const int64_t pts = to_us(packet.pts, time_base);
        const int64_t start = pts + int64_t(sub.start_display_time) * 1000;
        const int64_t end = sub.end_display_time > sub.start_display_time
                                ? pts + int64_t(sub.end_display_time) * 1000
                                : start + kSubtitleDefaultUs;
        std::lock_guard guard(mutex_);
        // A new page ends the one before it.
        for (auto& s : subtitles_) s.end_us = std::min(s.end_us, start);
        std::erase_if(subtitles_, [](const Subtitle& s) { return s.end_us <= s.start_us; });
        if (!picture->regions.empty())
            subtitles_.push_back({start, end, std::shared_ptr<const SubtitlePicture>(picture)});
    }
    // Frees what the decoder allocated in sub on every path after a successful decode.
    avsubtitle_free(&sub);
}

// Decodes video packets. frame_probe sees every frame, but frames are timed and kept only for a
// live feed. tb stays at 1/90000 until a setup brings the stream's own time base.
void TvPlayer::video_loop() {
    name_thread("tv_video");
    lower_thread_priority(kVideoNiceSteps);
    CodecPtr ctx;
    AVRational tb{1, 90'000};
    FramePtr frame(av_frame_alloc());
    // Takes every frame the decoder has ready; INT64_MIN marks a frame without a timestamp.
    auto drain = [&] {
        int r;
        while ((r = avcodec_receive_frame(ctx.get(), frame.get())) == 0) {
            counters_.frames_decoded.fetch_add(1, std::memory_order_relaxed);
            last_frame_us_ = now_us();
            if (options_.frame_probe) options_.frame_probe(*frame);
            const int64_t ts = frame->best_effort_timestamp;
            if (options_.live)
                queue_picture(frame.get(), ts == AV_NOPTS_VALUE ? INT64_MIN : to_us(ts, tb));
            av_frame_unref(frame.get());
        }
    };
    while (!abort_) {
        QueueItem item;
        if (!video_queue_.pop(item, kPopTimeoutMs)) continue;
        if (item.setup) {
            if (item.setup->index == kFlushDecoder) {
                // Forgets the references held for later frames and the pictures already waiting,
                // so none of them is shown after the idle stretch.
                if (ctx) avcodec_flush_buffers(ctx.get());
                drop_pictures();
                continue;
            }
            if (item.setup->index == kEndOfInput) {
                // A null packet starts the decoder's flush; done is set even with no decoder,
                // since the reader waits for it.
                if (ctx && avcodec_send_packet(ctx.get(), nullptr) >= 0) drain();
                video_done_ = true;
                continue;
            }
            // Any other setup replaces the decoder; a setup with no stream leaves none, and later
            // packets are dropped.
            ctx.reset();
            if (item.setup->index >= 0) {
                std::string why;
                ctx = open_decoder(*item.setup, kVideoThreads, &why);
                tb = item.setup->time_base;
                if (!ctx) {
                    no_decoder_ = true;
                    post({PlayerEvent::Kind::Message, "Video: " + why, {}});
                }
            }
            continue;
        }
        if (!ctx) continue;
        // A rejected packet is counted, and frames already decoded are still drained.
        if (avcodec_send_packet(ctx.get(), item.packet.get()) < 0)
            counters_.decode_errors.fetch_add(1, std::memory_order_relaxed);
        drain();
    }
}

// Adds a picture for take_picture() and feeds the clock. No more than 64 pictures are kept: the
// 65th drops the oldest, counted as dropped.
void TvPlayer::queue_picture(AVFrame* frame, int64_t pts_us) {
    const int64_t now = now_us();
    std::lock_guard guard(mutex_);
    if (pts_us == INT64_MIN) {
        // No timestamp: due at once.
        pts_us = clock_.anchored() ? now - clock_.due_us(0) : 0;
    }
    clock_.arrived(pts_us, now);
    // av_frame_clone makes a new reference, so the drain loop can unref its own frame.
    pictures_.push_back({av_frame_clone(frame), pts_us});
    while (pictures_.size() > kMaxPictures) {
        av_frame_free(&pictures_.front().frame);
        pictures_.pop_front();
        counters_.frames_dropped.fetch_add(1, std::memory_order_relaxed);
    }
}

// Takes every due picture and keeps only the newest, freeing earlier ones as dropped, so a late
// caller catches up. It scales that picture into the box, keeping its shape from width, height and
// sample aspect ratio. Example: 720x576 with SAR 16:15 gives aspect 1.333; in 800x500 the height
// would be 600, so it becomes 500 and the width 667. While paused, nothing is taken.
std::shared_ptr<const VideoPicture> TvPlayer::take_picture(int64_t now, int max_width,
                                                           int max_height) {
    AVFrame* chosen = nullptr;
    int64_t pts = 0;
    {
        std::lock_guard guard(mutex_);
        if (paused_) return nullptr;
        while (!pictures_.empty() && clock_.due_us(pictures_.front().pts_us) <= now) {
            if (chosen) {
                av_frame_free(&chosen);
                counters_.frames_dropped.fetch_add(1, std::memory_order_relaxed);
            }
            chosen = pictures_.front().frame;
            pts = pictures_.front().pts_us;
            pictures_.pop_front();
        }
    }
    if (!chosen) return nullptr;
    FramePtr f(chosen);
    // FramePtr now owns the frame, so these early returns free it too.
    if (f->width <= 0 || f->height <= 0 || max_width < 2 || max_height < 2) return nullptr;
    const AVRational sar = f->sample_aspect_ratio;
    const double pixel = sar.num > 0 && sar.den > 0 ? double(sar.num) / sar.den : 1.0;
    const double aspect = double(f->width) * pixel / double(f->height);
    int w = max_width, h = int(std::lround(max_width / aspect));
    if (h > max_height) {
        h = max_height;
        w = int(std::lround(max_height * aspect));
    }
    w = std::max(w, 2);
    h = std::max(h, 2);
    // The scaler is reused while the source size, format and target size stay the same, and
    // rebuilt when any of them changes.
    sws_ = sws_getCachedContext(sws_, f->width, f->height, AVPixelFormat(f->format), w, h,
                                AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return nullptr;
    auto picture = std::make_shared<VideoPicture>();
    picture->width = w;
    picture->height = h;
    picture->pts_us = pts;
    picture->pixels.resize(size_t(w) * size_t(h));
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(picture->pixels.data()), nullptr, nullptr,
                       nullptr};
    // RGB32 takes 4 bytes per pixel, so a row spans w * 4 bytes.
    int stride[4] = {w * 4, 0, 0, 0};
    sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, stride);
    counters_.frames_shown.fetch_add(1, std::memory_order_relaxed);
    return picture;
}

// Searches newest first, so the latest page whose time covers now wins. It returns nothing until
// the clock has been anchored by a picture or sound.
std::shared_ptr<const SubtitlePicture> TvPlayer::subtitle_at(int64_t now) {
    std::lock_guard guard(mutex_);
    if (!clock_.anchored()) return nullptr;
    for (auto it = subtitles_.rbegin(); it != subtitles_.rend(); ++it)
        if (clock_.due_us(it->start_us) <= now && now < clock_.due_us(it->end_us))
            return it->picture;
    return nullptr;
}

// Decodes sound and converts it to stereo 16-bit at kAudioRate. The resampler is rebuilt whenever
// the rate, sample format or channel layout changes. An unspecified layout is replaced by the
// default one for its channel count, with at least one channel.
void TvPlayer::audio_loop() {
    name_thread("tv_audio");
    CodecPtr ctx;
    SwrPtr swr;
    AVRational tb{1, 90'000};
    int in_rate = 0, in_format = -1;
    AVChannelLayout in_layout{};
    FramePtr frame(av_frame_alloc());
    auto convert = [&] {
        AVChannelLayout layout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&layout, std::max(frame->ch_layout.nb_channels, 1));
        else
            av_channel_layout_copy(&layout, &frame->ch_layout);
        if (!swr || frame->sample_rate != in_rate || frame->format != in_format ||
            av_channel_layout_compare(&layout, &in_layout) != 0) {
            SwrContext* s = nullptr;
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&s, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0,
                                    nullptr) < 0 ||
                swr_init(s) < 0) {
                swr_free(&s);
                av_channel_layout_uninit(&layout);
                return;
            }
            swr.reset(s);
            in_rate = frame->sample_rate;
            in_format = frame->format;
            av_channel_layout_uninit(&in_layout);
            av_channel_layout_copy(&in_layout, &layout);
        }
        av_channel_layout_uninit(&layout);
        // An upper bound that includes samples buffered inside the resampler.
        const int room = swr_get_out_samples(swr.get(), frame->nb_samples);
        if (room <= 0) return;
        std::vector<int16_t> samples(size_t(room) * kAudioChannels);
        uint8_t* out = reinterpret_cast<uint8_t*>(samples.data());
        const int got =
            swr_convert(swr.get(), &out, room, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
        if (got <= 0) return;
        samples.resize(size_t(got) * kAudioChannels);
        counters_.audio_frames.fetch_add(uint64_t(got), std::memory_order_relaxed);
        // When not live, sound is only counted, not played.
        if (!options_.live) return;
        const int64_t ts = frame->best_effort_timestamp;
        const int64_t now = now_us();
        int64_t due;
        {
            std::lock_guard guard(mutex_);
            // Timed sound also anchors the clock; sound without a timestamp plays
            // kPresentationLeadUs from now.
            if (ts != AV_NOPTS_VALUE) {
                const int64_t pts = to_us(ts, tb);
                clock_.arrived(pts, now);
                due = clock_.due_us(pts);
            } else {
                due = now + kPresentationLeadUs;
            }
        }
        audio_.push(due, std::move(samples));
    };
    while (!abort_) {
        QueueItem item;
        if (!audio_queue_.pop(item, kPopTimeoutMs)) continue;
        if (item.setup) {
            if (item.setup->index == kEndOfInput) {
                if (ctx && avcodec_send_packet(ctx.get(), nullptr) >= 0)
                    while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
                        convert();
                        av_frame_unref(frame.get());
                    }
                audio_done_ = true;
                continue;
            }
            // A new setup replaces both the decoder and the resampler, since the old input format
            // may not hold.
            ctx.reset();
            swr.reset();
            if (item.setup->index >= 0) {
                std::string why;
                ctx = open_decoder(*item.setup, 1, &why);
                tb = item.setup->time_base;
                if (!ctx) post({PlayerEvent::Kind::Message, "Sound: " + why, {}});
            }
            continue;
        }
        if (!ctx) continue;
        // Unlike video, rejected sound packets are skipped without being counted.
        if (avcodec_send_packet(ctx.get(), item.packet.get()) < 0) continue;
        while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            convert();
            av_frame_unref(frame.get());
        }
    }
    // The layout copy in in_layout owns memory that must be released when the thread ends.
    av_channel_layout_uninit(&in_layout);
}

// While paused, writes silence to the whole request and returns 0 frames read.
size_t TvPlayer::read_audio(int16_t* out, size_t frames, int64_t play_at_us) {
    if (paused_) {
        std::fill(out, out + frames * kAudioChannels, int16_t(0));
        return 0;
    }
    return audio_.read(out, frames, play_at_us);
}

// exchange() makes a repeated call with the same value do nothing. Any real change, pausing or
// resuming, drops the pictures, subtitles, clock and sound already decoded.
void TvPlayer::set_paused(bool paused) {
    if (paused_.exchange(paused) == paused) return;
    // A live feed resumes live: what was decoded meanwhile is old.
    clear_pictures();
    audio_.clear();
}

// Only a change from not wanted to wanted does anything here; route() handles the stop itself when
// it sees the flag off.
void TvPlayer::set_pictures_wanted(bool wanted) {
    if (pictures_wanted_.exchange(wanted) == wanted || !wanted) return;
    // The silence while nobody looked is not the programme's: it is timed
    // from now, and packets count as flowing from the next one.
    first_packet_us_ = 0;
    selected_us_ = now_us();
}

// Only the indices change here; the reader applies them at its next loop turn, after its current
// read returns.
void TvPlayer::select_streams(int video, int audio, int subtitle) {
    video_index_ = video;
    audio_index_ = audio;
    subtitle_index_ = subtitle;
    selection_changed_ = true;
}

// Time since the later of the last picture and the last selection; 0 when neither has happened.
int64_t TvPlayer::silent_us() const {
    const int64_t since = std::max(last_frame_us_.load(), selected_us_.load());
    return since == 0 ? 0 : now_us() - since;
}

// The checks run in order, so earlier states win: failed, opening, ended, no video, no decoder. A
// picture within 2 s means Playing. If packets came within 2 s but neither a picture nor the first
// packet did for over 5 s, the programme is Undecodable; otherwise it is Waiting.
PictureState TvPlayer::picture_state() const {
    if (failed_) return PictureState::Failed;
    if (!open_) return PictureState::Opening;
    if (ended_) return PictureState::Ended;
    if (video_index_ < 0) return PictureState::NoVideo;
    if (no_decoder_) return PictureState::NoDecoder;
    const int64_t now = now_us();
    const int64_t last_frame = last_frame_us_.load();
    if (last_frame != 0 && now - last_frame < kPictureTimeoutUs) return PictureState::Playing;
    const int64_t first_packet = first_packet_us_.load();
    const bool packets_flow = first_packet != 0 && now - last_packet_us_.load() < kPictureTimeoutUs;
    const int64_t silent_since = std::max(last_frame, first_packet);
    if (packets_flow && now - silent_since > kUndecodableUs) return PictureState::Undecodable;
    return PictureState::Waiting;
}

}  // namespace zentrio
