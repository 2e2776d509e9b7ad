#pragma once
// The "TV" page: one programme of the analysed multiplex, played from the
// sender's loopback feed, with the programme list, its buttons, mute and
// full screen; what the player finds goes to "Log Info".
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/tv/input_description.h"
#include "output/tv/tv_player.h"
#include "output/tv/tv_programs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;

namespace zentrio {

class TvAudioOutput;
class VideoPanel;

inline constexpr int kPresentPeriodMs = 10;
// With the picture out of sight only the player's news is taken.
inline constexpr int kHiddenPresentPeriodMs = 200;

struct TvPageEnvironment {
    // The URL of the sender's feed.
    std::string feed_url = "udp://127.0.0.1:12350";
    // The stream's rate in bit/s as measured now; 0 while unknown.
    std::function<double()> stream_rate_bps;
    // The analysis' services, in its list order; empty until a PAT and an
    // SDT have been received.
    std::function<std::vector<ServiceEntry>()> services;
    // The multiplex's transport_stream_id; -1 while unknown.
    std::function<int()> ts_id;
    // The analysis sees packets on this PID now.
    std::function<bool(int pid)> pid_carries_packets;
    std::function<void(const QString& line)> memo;
};

class TvPage : public QWidget {
    Q_OBJECT
  public:
    explicit TvPage(TvPageEnvironment environment, QWidget* parent = nullptr);
    ~TvPage() override;

    // PLAY: the list emptied, the panel hidden; the run opens the feed
    // shortly after through open_feed_once().
    void run_started();
    // STOP: the player stops.
    void run_stopped();
    // Once per run: the feed is opened unless it was in this run.
    void open_feed_once();
    void open_feed();
    void fill_programs_from_services();
    // The page is shown / left.
    void Video_TabShow();
    void leave_page();

    void ProgramsAdvCBoxChange();
    void TVFirstSpeedBtnClick();
    void TVPrevSpeedBtnClick();
    void TVPauseSpeedBtnClick();
    void TVNextSpeedBtnClick();
    void TVLastSpeedBtnClick();
    void MuteCheckBoxClick();
    void FullScrCheckBoxClick();

    TvPlayer* player() { return player_.get(); }
    bool player_opened() const { return player_opened_; }
    // The player has described the feed and the list follows its programmes.
    bool feed_described() const { return feed_described_; }
    bool audio_only() const { return audio_only_; }
    bool no_playable_stream() const { return no_playable_stream_; }
    int current_program() const { return current_program_; }
    bool full_screen() const;

    // Controls, named as in the window's design.
    VideoPanel* video_panel = nullptr;
    QWidget* CmdPanel = nullptr;
    QComboBox* ProgramsAdvCBox = nullptr;
    QToolButton* TVFirstSpeedBtn = nullptr;
    QToolButton* TVPrevSpeedBtn = nullptr;
    QToolButton* TVPauseSpeedBtn = nullptr;
    QToolButton* TVNextSpeedBtn = nullptr;
    QToolButton* TVLastSpeedBtn = nullptr;
    QCheckBox* MuteCheckBox = nullptr;
    QCheckBox* FullScrCheckBox = nullptr;
    QLabel* lblCurrentPTS = nullptr;

  private:
    void present();
    // Pictures decoded and taken often only while the picture is in sight.
    void follow_visibility();
    void handle(const PlayerEvent& event);
    void FFPlayerFileOpen(const InputDescription& input);
    void add_entries(const std::vector<std::string>& entries);
    void select_current_program();
    void show_pause_image(bool playing);
    void set_full_screen(bool on);
    void memo(const std::string& line);
    std::optional<ServiceEntry> service_of(int program_number) const;

    TvPageEnvironment env_;
    std::unique_ptr<TvPlayer> player_;
    std::unique_ptr<TvAudioOutput> audio_;
    InputDescription input_;
    QTimer present_timer_;
    bool player_opened_ = false;
    bool audio_only_ = false;
    bool no_playable_stream_ = false;
    int current_program_ = -1;
    bool full_screen_ = false;
    bool updating_list_ = false;
    // The player's description of the feed has been taken in (its Opened
    // event handled): only then can a list entry be matched to its streams.
    bool feed_described_ = false;
    // An entry chosen before the player knew its programme.
    QString pending_choice_;
};

}  // namespace zentrio
