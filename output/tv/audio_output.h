#pragma once
// The TV sound through the system's audio device (Qt Multimedia). The device
// pulls samples from the player for the moment it will play them. Without a
// device (a server, a virtual display) the picture plays on, silent.
#include <QIODevice>
#include <QObject>
#include <QString>
#include <memory>

class QAudioSink;

namespace zentrio {

class TvPlayer;

class TvAudioOutput : public QObject {
    Q_OBJECT
  public:
    TvAudioOutput(TvPlayer& player, QObject* parent = nullptr);
    ~TvAudioOutput() override;

    // False when there is no audio device; why in error().
    bool available() const { return sink_ != nullptr; }
    const QString& error() const { return error_; }
    void set_muted(bool muted);

  signals:
    // The device failed while playing (its reason).
    void failed(const QString& reason);

  private:
    class Source;
    std::unique_ptr<Source> source_;
    QAudioSink* sink_ = nullptr;
    QString error_;
    bool reported_ = false;
};

}  // namespace zentrio
