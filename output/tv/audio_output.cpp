/*
 * Plays the player's sound on the system's default output device through a Qt audio sink that
 * pulls 48 kHz 16-bit stereo from a read-only QIODevice. The constructor checks the device and the
 * format. When either is missing it records a reason in error_ and leaves sink_ null, so
 * available() stays false and set_muted does nothing. For each block the sink pulls, Source asks
 * the player for the sound due at the wall time that block will be heard, which it estimates from
 * the bytes the sink still holds.
 */
#include "output/tv/audio_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <cstring>

#include "output/tv/tv_player.h"

namespace zentrio {
namespace {

// Bytes in one interleaved frame: 2 channels of 2 bytes each, so 4.
constexpr int kBytesPerFrame = kAudioChannels * int(sizeof(int16_t));

}  // namespace

// Hands the device what is due when it will be heard: now plus what the
// device holds already.
class TvAudioOutput::Source final : public QIODevice {
  public:
    explicit Source(TvPlayer& player) : player_(player) { open(QIODevice::ReadOnly); }
    void set_sink(QAudioSink* sink) { sink_ = sink; }
    bool isSequential() const override { return true; }
    // A fixed large figure, so the sink never sees the stream as drained.
    qint64 bytesAvailable() const override { return 1 << 20; }

  protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 frames = max / kBytesPerFrame;
        if (frames <= 0) return 0;
        int64_t held_us = 0;
        if (sink_) {
            const qint64 held = std::max<qint64>(sink_->bufferSize() - sink_->bytesFree(), 0);
            // Example: a sink holding 19,200 bytes holds 4,800 frames, which is 100,000 us at 48
            // kHz, so this block is asked for at now plus 0.1 s.
            held_us = held / kBytesPerFrame * 1'000'000 / kAudioRate;
        }
        player_.read_audio(reinterpret_cast<int16_t*>(data), size_t(frames),
                           TvPlayer::now_us() + held_us);
        return frames * kBytesPerFrame;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    TvPlayer& player_;
    QAudioSink* sink_ = nullptr;
};

TvAudioOutput::TvAudioOutput(TvPlayer& player, QObject* parent)
    : QObject(parent), source_(std::make_unique<Source>(player)) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        error_ = QStringLiteral("no sound device");
        return;
    }
    QAudioFormat format;
    format.setSampleRate(kAudioRate);
    format.setChannelCount(kAudioChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        error_ = QStringLiteral("the sound device does not take 48 kHz stereo");
        return;
    }
    sink_ = new QAudioSink(device, format, this);
    source_->set_sink(sink_);
    connect(sink_, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        // Reports once, and only for a stop that carries an error; a plain stop stays quiet.
        if (state != QAudio::StoppedState || sink_->error() == QAudio::NoError || reported_) return;
        reported_ = true;
        emit failed(QStringLiteral("the sound device stopped (error %1)").arg(int(sink_->error())));
    });
    sink_->start(source_.get());
}

TvAudioOutput::~TvAudioOutput() {
    if (sink_) sink_->stop();
}

void TvAudioOutput::set_muted(bool muted) {
    if (sink_) sink_->setVolume(muted ? 0.0 : 1.0);
}

}  // namespace zentrio
