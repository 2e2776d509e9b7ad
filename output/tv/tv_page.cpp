/*
 * Runs the TV tab: a video panel above a bar with the programme list, stepping buttons, mute and
 * full screen, driving one TvPlayer and one TvAudioOutput that open_feed builds anew. A timer
 * calls present, which passes the player's events to handle and then shows the picture, subtitle
 * and caption due now. The programme list fills from the player's feed report and from the
 * environment's services. A choice made before the player knows that programme waits in
 * pending_choice_ and is replayed when FFPlayerFileOpen or a ProgramsChanged event brings it. Full
 * screen moves the panel into a window of its own and back.
 */
#include "output/tv/tv_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "output/tv/audio_output.h"
#include "output/tv/feed_buffering.h"
#include "output/tv/feed_report.h"
#include "output/tv/picture_caption.h"
#include "output/tv/video_panel.h"

namespace zentrio {
namespace {

// An auto-raised tool button with a standard style icon, a tooltip and an object name.
QToolButton* tv_button(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                       const char* hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(QString::fromLatin1(hint));
    b->setAutoRaise(true);
    return b;
}

}  // namespace

TvPage::TvPage(TvPageEnvironment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)) {
    setObjectName(QStringLiteral("TVPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(5, 5, 5, 5);
    video_panel = new VideoPanel(this);
    v->addWidget(video_panel, 1);

    CmdPanel = new QWidget(this);
    CmdPanel->setObjectName(QStringLiteral("CmdPanel"));
    auto* bar = new QHBoxLayout(CmdPanel);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    // The gaps between the groups give way first on a narrow page, so the
    // service names keep their room.
    const auto gap = [bar] { bar->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Preferred)); };
    ProgramsAdvCBox = new QComboBox(CmdPanel);
    ProgramsAdvCBox->setObjectName(QStringLiteral("ProgramsAdvCBox"));
    ProgramsAdvCBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ProgramsAdvCBox->setMinimumWidth(100);
    bar->addWidget(ProgramsAdvCBox);
    gap();
    TVFirstSpeedBtn =
        tv_button(CmdPanel, "TVFirstSpeedBtn", QStyle::SP_MediaSkipBackward, "First program");
    TVPrevSpeedBtn =
        tv_button(CmdPanel, "TVPrevSpeedBtn", QStyle::SP_MediaSeekBackward, "Previous program");
    TVPauseSpeedBtn = tv_button(CmdPanel, "TVPauseSpeedBtn", QStyle::SP_MediaPause, "Pause");
    TVNextSpeedBtn =
        tv_button(CmdPanel, "TVNextSpeedBtn", QStyle::SP_MediaSeekForward, "Next program");
    TVLastSpeedBtn =
        tv_button(CmdPanel, "TVLastSpeedBtn", QStyle::SP_MediaSkipForward, "Last program");
    for (QToolButton* b :
         {TVFirstSpeedBtn, TVPrevSpeedBtn, TVPauseSpeedBtn, TVNextSpeedBtn, TVLastSpeedBtn})
        bar->addWidget(b);
    gap();
    MuteCheckBox = new QCheckBox(QStringLiteral("Mute"), CmdPanel);
    MuteCheckBox->setObjectName(QStringLiteral("MuteCheckBox"));
    // Sound starts muted; open_feed applies this box's state to each new audio output.
    MuteCheckBox->setChecked(true);
    bar->addWidget(MuteCheckBox);
    gap();
    FullScrCheckBox = new QCheckBox(QStringLiteral("Full screen (Press ESC to return)"), CmdPanel);
    FullScrCheckBox->setObjectName(QStringLiteral("FullScrCheckBox"));
    bar->addWidget(FullScrCheckBox);
    lblCurrentPTS = new QLabel(QStringLiteral("N/A"), CmdPanel);
    lblCurrentPTS->setObjectName(QStringLiteral("lblCurrentPTS"));
    // The PTS label stays hidden; FFPlayerFileOpen only resets its text.
    lblCurrentPTS->hide();
    bar->addWidget(lblCurrentPTS);
    bar->addStretch(1);
    v->addWidget(CmdPanel);

    // activated fires only on the user's own choice, not on setCurrentIndex, so the page's own
    // selections replay a choice only where they call ProgramsAdvCBoxChange.
    connect(ProgramsAdvCBox, &QComboBox::activated, this, [this] { ProgramsAdvCBoxChange(); });
    connect(TVFirstSpeedBtn, &QToolButton::clicked, this, &TvPage::TVFirstSpeedBtnClick);
    connect(TVPrevSpeedBtn, &QToolButton::clicked, this, &TvPage::TVPrevSpeedBtnClick);
    connect(TVPauseSpeedBtn, &QToolButton::clicked, this, &TvPage::TVPauseSpeedBtnClick);
    connect(TVNextSpeedBtn, &QToolButton::clicked, this, &TvPage::TVNextSpeedBtnClick);
    connect(TVLastSpeedBtn, &QToolButton::clicked, this, &TvPage::TVLastSpeedBtnClick);
    connect(MuteCheckBox, &QCheckBox::clicked, this, &TvPage::MuteCheckBoxClick);
    connect(FullScrCheckBox, &QCheckBox::clicked, this, &TvPage::FullScrCheckBoxClick);
    // A double-click toggles full screen only while the checkbox is enabled, which it is not for
    // an audio-only programme.
    connect(video_panel, &VideoPanel::doubleClicked, this, [this] {
        if (!FullScrCheckBox->isEnabled()) return;
        FullScrCheckBox->setChecked(!FullScrCheckBox->isChecked());
        FullScrCheckBoxClick();
    });
    // Escape always leaves full screen; set_full_screen does nothing when full screen is already
    // off.
    connect(video_panel, &VideoPanel::escapePressed, this, [this] {
        FullScrCheckBox->setChecked(false);
        FullScrCheckBoxClick();
    });
    connect(video_panel, &VideoPanel::spacePressed, this, &TvPage::TVPauseSpeedBtnClick);

    present_timer_.setInterval(kPresentPeriodMs);
    connect(&present_timer_, &QTimer::timeout, this, &TvPage::present);
    // The panel stays hidden until a feed with video is described and the page is shown.
    video_panel->hide();
}

TvPage::~TvPage() {
    // Full screen ends first, so the panel, parentless in full screen, is back under this page.
    // The audio output goes before the player, as it holds a reference to the player.
    set_full_screen(false);
    audio_.reset();
    player_.reset();
}

void TvPage::memo(const std::string& line) {
    if (env_.memo) env_.memo(QString::fromStdString(line));
}

std::optional<ServiceEntry> TvPage::service_of(int program_number) const {
    if (!env_.services) return std::nullopt;
    // The first service with that program_number wins; an environment without services gives none.
    for (const ServiceEntry& s : env_.services())
        if (s.program_number == program_number) return s;
    return std::nullopt;
}

bool TvPage::full_screen() const {
    return full_screen_;
}

void TvPage::run_started() {
    // Clears what the previous run left, so the next open_feed_once builds a fresh player and a
    // fresh list.
    player_opened_ = false;
    audio_only_ = false;
    no_playable_stream_ = false;
    current_program_ = -1;
    feed_described_ = false;
    pending_choice_.clear();
    audio_.reset();
    player_.reset();
    present_timer_.stop();
    ProgramsAdvCBox->clear();
    set_full_screen(false);
    FullScrCheckBox->setChecked(false);
    FullScrCheckBox->setEnabled(true);
    video_panel->clear();
    video_panel->hide();
    // true shows the Pause icon, the look of a playing feed.
    show_pause_image(true);
}

void TvPage::open_feed_once() {
    // Opens at most once per run; run_started clears the flag.
    if (player_opened_) return;
    player_opened_ = true;
    open_feed();
}

void TvPage::run_stopped() {
    present_timer_.stop();
    audio_.reset();
    // The player is stopped but kept; open_feed replaces it only when it no longer plays.
    if (player_) player_->stop();
    video_panel->set_caption(QString());
}

void TvPage::open_feed() {
    // A feed that still plays is not reopened.
    if (player_ && player_->playing()) return;
    // The old audio output goes before the player is replaced, as it holds a reference to the old
    // player.
    audio_.reset();
    feed_described_ = false;
    PlayerOptions options;
    const double rate = env_.stream_rate_bps ? env_.stream_rate_bps() : 0;
    // The feed is read straight from the socket only when the capped buffer holds enough of the
    // stream at the environment's rate. With no rate, it counts as unknown and the reader thread
    // is used.
    options.feed_direct = feed_read_direct(rate, socket_buffer_limit());
    player_ = std::make_unique<TvPlayer>(options);
    // The player is told whether pictures are wanted before it opens the feed.
    player_->set_pictures_wanted(video_panel->isVisible());
    player_->open(env_.feed_url);
    audio_ = std::make_unique<TvAudioOutput>(*player_);
    // Without a device the feed plays silent and the reason is logged. With a device, the mute box
    // sets the volume, and a later failure is logged.
    if (!audio_->available()) {
        memo("Sound: " + audio_->error().toStdString() + "; the picture plays without sound");
    } else {
        audio_->set_muted(MuteCheckBox->isChecked());
        connect(audio_.get(), &TvAudioOutput::failed, this, [this](const QString& reason) {
            memo("Sound: " + reason.toStdString() + "; the picture plays on without sound");
        });
    }
    present_timer_.start();
    follow_visibility();
}

void TvPage::follow_visibility() {
    const bool shown = video_panel->isVisible();
    if (player_) player_->set_pictures_wanted(shown);
    const int period = shown ? kPresentPeriodMs : kHiddenPresentPeriodMs;
    // The interval is set only when it differs, so a visible panel keeps kPresentPeriodMs and a
    // hidden one switches to kHiddenPresentPeriodMs while events are still handled.
    if (present_timer_.interval() != period) present_timer_.setInterval(period);
}

void TvPage::present() {
    if (!player_) return;
    // Events come first, so a feed description arriving in this tick can change the panel's
    // visibility before a picture is taken.
    for (const PlayerEvent& e : player_->take_events()) handle(e);
    follow_visibility();
    // Out of sight nothing is decoded, so there is no picture to take.
    if (!video_panel->isVisible()) return;
    const int64_t now = TvPlayer::now_us();
    const QSize room = video_panel->picture_room();
    // When no picture is due, nothing is passed to the panel.
    if (auto picture = player_->take_picture(now, room.width(), room.height()))
        video_panel->set_picture(std::move(picture));
    video_panel->set_subtitle(player_->subtitle_at(now));
    const PictureState state = player_->picture_state();
    bool carries = false;
    // Only the Waiting state asks the analysis about the played video PID, as only that state's
    // caption uses the answer.
    if (state == PictureState::Waiting && env_.pid_carries_packets) {
        if (const StreamDescription* s = input_.stream(player_->video_index()))
            carries = env_.pid_carries_packets(s->pid);
    }
    video_panel->set_caption(
        QString::fromStdString(picture_caption(state, player_->silent_us(), carries)));
}

void TvPage::handle(const PlayerEvent& e) {
    switch (e.kind) {
        case PlayerEvent::Kind::Opened:
            FFPlayerFileOpen(e.input);
            break;
        case PlayerEvent::Kind::ProgramsChanged: {
            input_ = e.input;
            // New programmes are added without clearing the list. ts_id is passed as -1 because
            // this report's lines are not logged.
            const FeedReport r = feed_report(input_, -1, [this](int n) { return service_of(n); });
            const QString pending = pending_choice_;
            add_entries(r.entries);
            // The user's waiting choice, not the player's programme, stays chosen.
            const int at = pending.isEmpty() ? -1 : ProgramsAdvCBox->findText(pending);
            if (at >= 0) {
                ProgramsAdvCBox->setCurrentIndex(at);
                // This runs with the new input_, so a programme whose PMT has just arrived gets
                // played.
                ProgramsAdvCBoxChange();
            }
            break;
        }
        case PlayerEvent::Kind::OpenFailed:
        case PlayerEvent::Kind::Ended:
        case PlayerEvent::Kind::Message:
            memo(e.text);
            break;
    }
}

void TvPage::FFPlayerFileOpen(const InputDescription& input) {
    input_ = input;
    no_playable_stream_ = false;
    lblCurrentPTS->setText(QStringLiteral("N/A"));
    // The multiplex's transport_stream_id from the environment, or -1 when it has none.
    const int ts_id = env_.ts_id ? env_.ts_id() : -1;
    const FeedReport r = feed_report(input_, ts_id, [this](int n) { return service_of(n); });
    for (const std::string& line : r.lines) memo(line);
    current_program_ = r.current_program;
    feed_described_ = true;
    // ProgramsAdvCBoxChange ignores calls while updating_list_ is set, so refilling the list is
    // not taken as a choice.
    updating_list_ = true;
    ProgramsAdvCBox->clear();
    for (const std::string& e : r.entries) ProgramsAdvCBox->addItem(QString::fromStdString(e));
    updating_list_ = false;
    // The services already listed stay, and a programme the user chose
    // before the player described the feed is the one played.
    fill_programs_from_services();
    select_current_program();
    // The pending choice is replayed only when select_current_program managed to select it.
    if (!pending_choice_.isEmpty() && ProgramsAdvCBox->currentText() == pending_choice_)
        ProgramsAdvCBoxChange();
    const bool has_video = input_.video_index >= 0;
    // Example: a feed with audio index 1 and no video is audio-only, which hides the panel and
    // disables full screen. A feed with neither keeps audio_only_ false.
    audio_only_ = !has_video && input_.audio_index >= 0;
    video_panel->setVisible(!audio_only_ && isVisible());
    FullScrCheckBox->setEnabled(!audio_only_);
}

void TvPage::add_entries(const std::vector<std::string>& entries) {
    bool added = false;
    for (const std::string& e : entries) {
        const QString text = QString::fromStdString(e);
        // Texts already listed are skipped, so repeated reports add no duplicates.
        if (ProgramsAdvCBox->findText(text, Qt::MatchExactly) >= 0) continue;
        ProgramsAdvCBox->addItem(text);
        added = true;
    }
    // The selection is redone only when the list grew.
    if (added) select_current_program();
}

void TvPage::select_current_program() {
    // A choice waiting for the player keeps its entry selected.
    const int waiting = pending_choice_.isEmpty() ? -1 : ProgramsAdvCBox->findText(pending_choice_);
    if (waiting >= 0) {
        ProgramsAdvCBox->setCurrentIndex(waiting);
        return;
    }
    std::vector<std::string> texts;
    for (int i = 0; i < ProgramsAdvCBox->count(); ++i)
        texts.push_back(ProgramsAdvCBox->itemText(i).toStdString());
    const int at = entry_index(texts, current_program_);
    // An index below 0 leaves the selection as it is.
    if (at >= 0) ProgramsAdvCBox->setCurrentIndex(at);
}

void TvPage::fill_programs_from_services() {
    if (!env_.services) return;
    std::vector<std::string> texts;
    for (int i = 0; i < ProgramsAdvCBox->count(); ++i)
        texts.push_back(ProgramsAdvCBox->itemText(i).toStdString());
    const size_t before = texts.size();
    if (!merge_service_entries(texts, env_.services())) return;
    // Only the texts past the old count are added, as the earlier ones are already in the list.
    for (size_t i = before; i < texts.size(); ++i)
        ProgramsAdvCBox->addItem(QString::fromStdString(texts[i]));
    select_current_program();
}

void TvPage::Video_TabShow() {
    video_panel->raise();
    // An audio-only programme keeps the panel hidden.
    video_panel->setVisible(!audio_only_);
    follow_visibility();
    fill_programs_from_services();
}

void TvPage::leave_page() {
    set_full_screen(false);
    FullScrCheckBox->setChecked(false);
    // The panel is lowered beneath its siblings and hidden; follow_visibility then tells the
    // player that pictures are not wanted.
    video_panel->lower();
    video_panel->hide();
    follow_visibility();
}

void TvPage::ProgramsAdvCBoxChange() {
    // Changes the page itself makes to the list are not choices.
    if (updating_list_) return;
    if (!player_ || !feed_described_) {
        // Chosen before the player described the feed: played once it has.
        pending_choice_ = ProgramsAdvCBox->currentText();
        return;
    }
    const std::string text = ProgramsAdvCBox->currentText().toStdString();
    const ProgramDescription* chosen = nullptr;
    for (const ProgramDescription& p : input_.programs) {
        const std::optional<ServiceEntry> s = service_of(p.program_number);
        const std::string name = s ? s->service_name : std::string();
        // Each programme's entry text is rebuilt from its service name and number and compared
        // whole; a programme without a service uses an empty name.
        if (programme_entry(name, uint16_t(p.program_number)) == text) {
            chosen = &p;
            break;
        }
    }
    // The player may not have seen this programme's PMT yet: the choice
    // waits for the player's next report of its programmes.
    pending_choice_ = chosen ? QString() : ProgramsAdvCBox->currentText();
    if (!chosen) return;
    const ProgramStreams streams = first_streams(input_, *chosen);
    if (streams.video >= 0) {
        video_panel->setVisible(isVisible());
        FullScrCheckBox->setEnabled(true);
        audio_only_ = false;
    } else if (streams.audio >= 0) {
        // Full screen is left first, which brings the panel back into the page, and only then is
        // the panel hidden.
        set_full_screen(false);
        FullScrCheckBox->setChecked(false);
        video_panel->hide();
        FullScrCheckBox->setEnabled(false);
        audio_only_ = true;
    } else {
        // Nothing to play: the player waits, paused, for another choice.
        if (!player_->paused()) player_->set_paused(true);
        show_pause_image(true);
        no_playable_stream_ = true;
        // Its streams may still come with its PMT.
        pending_choice_ = ProgramsAdvCBox->currentText();
        return;
    }
    // A feed that ended is opened again; the player then picks its programme.
    if (player_->ended()) {
        // The choice is kept, so the new player's description replays it.
        pending_choice_ = ProgramsAdvCBox->currentText();
        open_feed();
        return;
    }
    // Example: a programme with video 0, audio 1 and no subtitle selects (0, 1, -1).
    player_->select_streams(streams.video, streams.audio, streams.subtitle);
    current_program_ = chosen->program_number;
    // Choosing a playable programme resumes a player that an earlier choice with nothing to play
    // left paused.
    if (player_->paused()) {
        player_->set_paused(false);
        no_playable_stream_ = false;
    }
    show_pause_image(true);
}

void TvPage::TVFirstSpeedBtnClick() {
    if (ProgramsAdvCBox->count() == 0) return;
    ProgramsAdvCBox->setCurrentIndex(0);
    ProgramsAdvCBoxChange();
}

void TvPage::TVPrevSpeedBtnClick() {
    const int i = ProgramsAdvCBox->currentIndex();
    // Nothing happens at the first entry, or with nothing selected (index -1).
    if (ProgramsAdvCBox->count() == 0 || i <= 0) return;
    ProgramsAdvCBox->setCurrentIndex(i - 1);
    ProgramsAdvCBoxChange();
}

void TvPage::TVNextSpeedBtnClick() {
    const int i = ProgramsAdvCBox->currentIndex();
    // Nothing happens at the last entry; with nothing selected (-1), this goes to the first entry.
    if (ProgramsAdvCBox->count() == 0 || i + 1 >= ProgramsAdvCBox->count()) return;
    ProgramsAdvCBox->setCurrentIndex(i + 1);
    ProgramsAdvCBoxChange();
}

void TvPage::TVLastSpeedBtnClick() {
    if (ProgramsAdvCBox->count() == 0) return;
    ProgramsAdvCBox->setCurrentIndex(ProgramsAdvCBox->count() - 1);
    ProgramsAdvCBoxChange();
}

// true shows the Pause icon and tooltip, false the Play ones.
void TvPage::show_pause_image(bool playing) {
    TVPauseSpeedBtn->setIcon(
        style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    TVPauseSpeedBtn->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void TvPage::TVPauseSpeedBtnClick() {
    // While the chosen programme has no stream, the button does nothing, so the player stays
    // paused until another choice.
    if (no_playable_stream_ || !player_) return;
    const bool pause = !player_->paused();
    player_->set_paused(pause);
    show_pause_image(!pause);
}

void TvPage::MuteCheckBoxClick() {
    if (audio_) audio_->set_muted(MuteCheckBox->isChecked());
}

void TvPage::FullScrCheckBoxClick() {
    set_full_screen(FullScrCheckBox->isChecked());
}

void TvPage::set_full_screen(bool on) {
    if (on == full_screen_) return;
    full_screen_ = on;
    // The page's layout is the QVBoxLayout from the constructor. The panel goes back in at index
    // 0, so it stays above the command bar.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (on) {
        // The panel becomes a window of its own over the whole monitor that
        // holds the main window.
        QScreen* screen = window()->screen();
        // The panel leaves the layout and its parent before it becomes a window; with no screen
        // found, its geometry is left to showFullScreen.
        layout->removeWidget(video_panel);
        video_panel->setParent(nullptr);
        video_panel->setWindowFlag(Qt::Window, true);
        if (screen) video_panel->setGeometry(screen->geometry());
        video_panel->showFullScreen();
        // The panel takes focus so it gets the keys while it is a window of its own.
        video_panel->setFocus();
    } else {
        video_panel->setWindowFlag(Qt::Window, false);
        video_panel->setParent(this);
        layout->insertWidget(0, video_panel, 1);
        // Back in the page, the panel shows only for video, and only while the page itself is
        // visible.
        video_panel->setVisible(!audio_only_ && isVisible());
    }
}

}  // namespace zentrio
