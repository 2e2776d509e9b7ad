// The band scan window driven through its widgets, over a mocked seek.
#include "frontend/scan/scan_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "emulator/emulated_receiver.h"
#include "frontend/configurations/config_form.h"
#include "frontend/driver/kiro_front_end.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/usb/cypress_bridge.h"
#include "tests/frontend/configurations/config_rig.h"
#include "tests/support/pictures.h"
#include "tests/support/streams.h"

namespace zentrio::frontend {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

// Creates the test process's one QApplication on the first call and keeps it for the life of the
// process. argc and argv are static because QApplication keeps references to them, so they must
// outlive it.
void ensure_app() {
    static int argc = 1;
    static char name[] = "scan_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Polls done up to 2000 times with 5 ms waits that also run the Qt event loop, about 10 s at most.
// The final call decides, so a condition that turns true during the last wait still passes.
template <typename F>
bool wait_until(F done) {
    for (int i = 0; i < 2000 && !done(); ++i) QTest::qWait(5);
    return done();
}

// A seek over 474..530 MHz that finds a channel at each of `found`; with
// `hold` it waits at its third step until aborted.
struct SeekRig {
    // Only default behaviours are set here, so tests can still add EXPECT_CALLs on top.
    // channel_seek_init stores the range and rewinds the cursor. Each channel_seek_next resumes at
    // that cursor and reports each frequency through the range's progress callback. It returns
    // kSeekFound for listed frequencies, or kSeekEnd past the stop or after an abort.
    explicit SeekRig(std::vector<int> found_at, bool hold = false)
        : found(std::move(found_at)), hold_at_third(hold) {
        ON_CALL(driver, switch_to_standard(_, _)).WillByDefault(Return(1));
        ON_CALL(driver, channel_seek_init(_)).WillByDefault([this](const SeekRange& r) {
            range = r;
            next = r.range_start;
            return 0;
        });
        ON_CALL(driver, channel_seek_abort()).WillByDefault([this] { aborted = true; });
        ON_CALL(driver, channel_seek_next(_)).WillByDefault([this](SeekEntry& e) {
            // next survives between calls, so after a find the following call carries on from the
            // next step instead of restarting. With 474..530 and an 8 MHz step that makes eight
            // frequencies.
            while (next <= range.range_stop && !aborted) {
                const int f = next;
                next += range.step;
                if (range.progress) range.progress(f);
                ++steps;
                // With hold set, the seek spins here at its third step (490 MHz) until
                // channel_seek_abort is called, which lets a test click Abort or Cancel mid-scan.
                while (hold_at_third && steps == 3 && !aborted)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                // An abort seen after the progress report ends the seek without reporting the
                // current step as found.
                if (aborted) return kSeekEnd;
                if (std::find(found.begin(), found.end(), f) == found.end()) continue;
                // The entry is cleared first so that no field from an earlier find carries over.
                // Its frequency is also copied into the status, so the following read_status
                // reports the found step.
                e = {};
                e.standard = standard::kDvbT;
                e.frequency = f;
                e.bandwidth_hz = range.bandwidth_hz;
                status.tuned_frequency = f;
                return kSeekFound;
            }
            return kSeekEnd;
        });
        // Fixed signal values, which is why the rows show -55 dBm.
        ON_CALL(driver, read_status(_)).WillByDefault([this](FrontEndStatus& s) {
            s = status;
            s.rssi = -55;
            s.ssi = 80;
            s.sqi = 90;
            return 0;
        });
    }
    // NiceMock keeps calls with no expectation, such as ter_auto_detect, from producing warnings.
    NiceMock<fakes::MockDriver> driver;
    std::vector<int> found;
    bool hold_at_third;
    SeekRange range;
    int next = 0;
    // steps and aborted are atomic because the seek writes them while the test thread reads them
    // or the window triggers channel_seek_abort.
    std::atomic<int> steps{0};
    std::atomic<bool> aborted{false};
    FrontEndStatus status;
};

struct ScanFormTest : ::testing::Test {
    void SetUp() override { ensure_app(); }
    // Each window starts from a DVB-T preset with 474..530 typed in; texts it reports are
    // collected in messages for the tests to check.
    std::unique_ptr<TScanForm> open(SeekRig& rig) {
        FrontEndStatus preset;
        preset.standard = standard::kDvbT;
        auto f = std::make_unique<TScanForm>(rig.driver, preset);
        f->set_message_sink([this](const QString& m) { messages << m; });
        f->show();
        f->RangeStartEdit->setText("474");
        f->RangeStopEdit->setText("530");
        return f;
    }
    QStringList messages;
};

TEST_F(ScanFormTest, ListsWhatTheSeekFindsAllChecked) {
    // Channels at 482, 498 and 522 MHz should give three rows, and the bar's maximum of 7 is (530
    // − 474) / 8.
    SeekRig rig({482'000'000, 498'000'000, 522'000'000});
    auto f = open(rig);
    EXPECT_EQ(f->windowTitle(), "RF Auto BandScan");
    EXPECT_EQ(f->StandardAdvCBox->currentText(), "DVB-T");
    EXPECT_EQ(f->SeekLabel->text(), "Press BandScan to begin scanning...");
    EXPECT_TRUE(f->ScanBtn->isEnabled());
    EXPECT_TRUE(f->Timer1.isActive());  // the button blinks until pressed
    EXPECT_FALSE(f->OKBitBtn->isEnabled());
    // Scanning DVB-T turns terrestrial auto-detection on with 1.
    EXPECT_CALL(rig.driver, ter_auto_detect(1));

    QTest::mouseClick(f->ScanBtn, Qt::LeftButton);
    // Pressing the button stops the blinking timer, and the parameters stay disabled for the scan.
    EXPECT_FALSE(f->Timer1.isActive());
    EXPECT_FALSE(f->ParamsGroup->isEnabled());
    EXPECT_EQ(f->ProgressBar1->maximum(), 7);
    ASSERT_TRUE(wait_until([&] { return !f->scanning(); }));
    ASSERT_EQ(f->ChannelsListView->topLevelItemCount(), 3);
    // Tree column 0 holds the number and the ScanRow texts follow it, while checked_rows() leaves
    // the number out, so index 1 of a checked row is the frequency.
    QTreeWidgetItem* first = f->ChannelsListView->topLevelItem(0);
    EXPECT_EQ(first->text(0), "1");
    EXPECT_EQ(first->text(1), "DVB-T");
    EXPECT_EQ(first->text(2), "482.000 MHz");
    EXPECT_EQ(first->text(3), "8 MHz");
    EXPECT_EQ(first->text(4), "-55 dBm");
    EXPECT_EQ(f->ChannelsListView->headerItem()->text(3), "Bandwidth");
    EXPECT_EQ(f->FoundLabel->text(), "Channels found 3");
    // The label keeps the last step, 530 MHz, and the bar ends full.
    EXPECT_EQ(f->SeekLabel->text(), "Channel seek 530.00 MHz");
    EXPECT_EQ(f->ProgressBar1->value(), f->ProgressBar1->maximum());
    EXPECT_TRUE(f->OKBitBtn->isEnabled());
    EXPECT_EQ(f->checked_rows().size(), 3u);
    EXPECT_EQ(f->checked_rows()[2][1], "522.000 MHz");

    // Every check mark off: no OK. The header's box toggles them all.
    for (int i = 0; i < 3; ++i)
        f->ChannelsListView->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    // With no row checked, OK is disabled.
    EXPECT_FALSE(f->OKBitBtn->isEnabled());
    f->HeaderCheckClick();  // checked before: now all off
    EXPECT_TRUE(f->checked_rows().empty());
    f->HeaderCheckClick();
    EXPECT_EQ(f->checked_rows().size(), 3u);
    EXPECT_TRUE(f->OKBitBtn->isEnabled());
}

TEST_F(ScanFormTest, AWrongRangeNeverReachesTheDriver) {
    // The reversed range is rejected before switch_to_standard or channel_seek_init is reached.
    // Its text goes to the sink, and the window stays ready for another try.
    SeekRig rig({});
    EXPECT_CALL(rig.driver, switch_to_standard(_, _)).Times(0);
    EXPECT_CALL(rig.driver, channel_seek_init(_)).Times(0);
    auto f = open(rig);
    f->RangeStartEdit->setText("862");
    f->RangeStopEdit->setText("474");
    QTest::mouseClick(f->ScanBtn, Qt::LeftButton);
    EXPECT_EQ(messages, QStringList{"Error! Incorrect range."});
    EXPECT_TRUE(f->ParamsGroup->isEnabled());
    EXPECT_TRUE(f->ScanBtn->isEnabled());
    EXPECT_FALSE(f->scanning());
}

TEST_F(ScanFormTest, AbortAndCancelEndTheScanAtAnyStep) {
    // With 482 MHz listed and the hold on, the seek finds one channel and then stops at 490 MHz.
    // Clicking Abort lets the hold loop exit and the seek return kSeekEnd, which leaves one row
    // and the abort text.
    SeekRig rig({482'000'000}, true);
    auto f = open(rig);
    QTest::mouseClick(f->ScanBtn, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return rig.steps.load() == 3; }));
    EXPECT_TRUE(f->AbortBitBtn->isVisible());
    QTest::mouseClick(f->AbortBitBtn, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !f->scanning(); }));
    EXPECT_EQ(f->FoundLabel->text(), "Abort from user. Channels found: 1");
    EXPECT_FALSE(f->AbortBitBtn->isVisible());
    EXPECT_EQ(f->ChannelsListView->topLevelItemCount(), 1);

    // Cancel while the seek is held: the window closes, the thread is gone.
    SeekRig held({}, true);
    // Nothing is awaited after Cancel: scanning() is already false and the dialog rejected when
    // the click returns, so Cancel itself waits for the seek to end.
    auto g = open(held);
    QTest::mouseClick(g->ScanBtn, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return held.steps.load() == 3; }));
    QTest::mouseClick(g->CancelBitBtn, Qt::LeftButton);
    EXPECT_FALSE(g->scanning());
    EXPECT_EQ(g->result(), QDialog::Rejected);
}

TEST_F(ScanFormTest, StandardsRebuildTheFields) {
    SeekRig rig({});
    auto f = open(rig);
    // Position 4 turns the form to satellite: kHz labels, a 950000 start, a symbol rate maximum of
    // 45, polarisation shown and the step hidden. Position 1 brings a five-entry bandwidth combo
    // set to 8 MHz and the lock mode, while the hidden step keeps its 8.
    f->StandardAdvCBox->setCurrentIndex(4);
    f->StandardAdvCBoxSelect();
    EXPECT_EQ(f->StartLabel->text(), "Range start (KHz)");
    EXPECT_EQ(f->RangeStartEdit->text(), "950000");
    EXPECT_EQ(f->SrMaxEdit->text(), "45");
    EXPECT_TRUE(f->PolarizationCBox->isVisible());
    EXPECT_FALSE(f->StepEdit->isVisible());
    f->StandardAdvCBox->setCurrentIndex(1);
    f->StandardAdvCBoxSelect();
    EXPECT_EQ(f->BandwidthCBox->count(), 5);
    EXPECT_EQ(f->BandwidthCBox->currentText(), "8 MHz");
    EXPECT_TRUE(f->LockModeCBox->isVisible());
    EXPECT_EQ(f->StepEdit->text(), "8");  // hidden, kept
}

TEST_F(ScanFormTest, TheConfigurationWindowAddsTheCheckedRows) {
    fakes::ConfigRig rig;
    // One configuration is already listed, so the two rows from band_scan are appended as entries
    // 2 and 3, captioned by their position. The frequency and flags texts of a row land in the
    // Frequency and Flags fields, and the list is marked modified.
    rig.use_list({fakes::config_entry("Mux", "DVB-T", "474.000 MHz", "8 MHz", "HP")});
    TConfigForm form(rig.env, &rig.prompter, nullptr);
    form.band_scan = [] {
        return std::optional<TConfigForm::ScannedRows>(
            {{"DVB-T2", "490.000 MHz", "8 MHz", "-51 dBm", "96 %", "100 %", "T2-Base"},
             {"DVB-T", "522.000 MHz", "8 MHz", "-55 dBm", "80 %", "90 %", "HP"}});
    };
    QTest::mouseClick(form.ScanButton, Qt::LeftButton);
    ASSERT_EQ(form.logic().entries().size(), 3u);
    EXPECT_EQ(form.logic().entries()[1].caption, "Channel 2");
    EXPECT_EQ(form.logic().entries()[2].caption, "Channel 3");
    EXPECT_EQ(form.logic().entries()[2].sub[ConfigEntry::Frequency], "522.000 MHz");
    EXPECT_EQ(form.logic().entries()[1].sub[ConfigEntry::Flags], "T2-Base");
    EXPECT_TRUE(form.logic().modified());
    EXPECT_EQ(form.ConfigsListView->topLevelItemCount(), 3);
}

// Scans of the demo plan's bands on the emulated receiver (its waits pass
// at once on a manual clock): each finds every channel of the plan there
// whose stream is present (the demo programme is made by a script). The
// pictures go to ZENTRIO_SCREENSHOT_DIR when it is set.
TEST_F(ScanFormTest, ScansOfTheDemoBands) {
    ZENTRIO_NEEDS_CAPTURES();
    // Each case builds its own clock, receiver, bridge and driver, so no tuner state passes
    // between bands; only the demo plan is shared. The case lambdas capture nothing, so they
    // convert to the in_band function pointer.
    struct Case {
        const char* name;
        int standard_index;  // DVB-T, DVB-C, DVB-S2
        int polarisation, band;
        bool (*in_band)(const emulator::ChannelSpec&, int polarisation, int band);
        const char* first_flags;
    };
    const Case cases[] = {
        {"terrestrial", 0, 0, 0,
         [](const emulator::ChannelSpec& c, int, int) { return is_terrestrial(c.standard); },
         "T2-Base"},
        {"cable", 2, 0, 0,
         [](const emulator::ChannelSpec& c, int, int) { return c.standard == standard::kDvbC; },
         nullptr},
        {"satellite-vertical-high", 4, 1, 1,
         [](const emulator::ChannelSpec& c, int pol, int band) {
             return is_satellite(c.standard) && c.polarisation == pol && c.band == band;
         },
         nullptr},
        {"satellite-horizontal-low", 4, 0, 0,
         [](const emulator::ChannelSpec& c, int pol, int band) {
             return is_satellite(c.standard) && c.polarisation == pol && c.band == band;
         },
         nullptr},
    };
    auto plan = std::make_shared<emulator::ChannelPlan>();
    std::string error;
    // The demo plan is read from the source tree, with ZENTRIO_SOURCE_DIR passed as its base
    // directory.
    ASSERT_TRUE(emulator::load_channel_plan(std::string(ZENTRIO_SOURCE_DIR) + "/demo/demo-plan.ini",
                                            ZENTRIO_SOURCE_DIR, *plan, &error))
        << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        const emulator::EmulatorTime time = emulator::EmulatorTime::manual(clock);
        emulator::EmulatedReceiver receiver(plan, time);
        CypressBridge bridge(&receiver.backend());
        bridge.Cypress_USB_Open(0);
        KiroFrontEnd driver(emulator::driver_timing(time));
        driver.attach_bridge(&bridge);
        ASSERT_EQ(driver.sw_init({}), 0);
        ASSERT_EQ(driver.switch_to_standard(standard::kDvbT2, true), 1);
        FrontEndStatus preset;
        preset.standard = standard::kDvbT;
        TScanForm f(driver, preset);
        f.set_message_sink([this](const QString& m) { messages << m; });
        f.show();
        f.StandardAdvCBox->setCurrentIndex(c.standard_index);
        f.StandardAdvCBoxSelect();
        // Polarisation and band are chosen only when the satellite fields are shown.
        if (f.PolarizationCBox->isVisible()) {
            f.PolarizationCBox->setCurrentIndex(c.polarisation);
            f.BandCBox->setCurrentIndex(c.band);
        }
        QTest::mouseClick(f.ScanBtn, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return !f.scanning(); }));
        int expected = 0;
        // The expected channels are those in the case's band that have a stream. Each must match
        // some row within 1 MHz. Satellite plan frequencies are in kHz and scaled by 1e3 to Hz,
        // and the first word of the row text is read as MHz, so "1100.000 MHz" gives 1.1e9 Hz.
        for (const emulator::ChannelSpec& ch : plan->channels)
            if (c.in_band(ch, c.polarisation, c.band) && !ch.stream_path.empty()) {
                ++expected;
                // Found near its own frequency (a seek step may sit beside it).
                const double hz =
                    is_satellite(ch.standard) ? double(ch.frequency) * 1e3 : double(ch.frequency);
                bool found = false;
                for (int i = 0; i < f.ChannelsListView->topLevelItemCount(); ++i) {
                    const double mhz =
                        f.ChannelsListView->topLevelItem(i)->text(2).section(' ', 0, 0).toDouble();
                    found = found || std::abs(mhz * 1e6 - hz) < 1e6;
                }
                EXPECT_TRUE(found) << ch.name;
            }
        // A case matching no plan channel would pass trivially, so at least one channel is
        // required.
        EXPECT_GT(expected, 0);
        EXPECT_EQ(f.ChannelsListView->topLevelItemCount(), expected);
        // Only the terrestrial case checks flags: its first checked row must read T2-Base.
        if (c.first_flags) {
            EXPECT_EQ(f.checked_rows()[0][ConfigEntry::Flags], c.first_flags);
        }
        EXPECT_EQ(f.FoundLabel->text(), QStringLiteral("Channels found %1").arg(expected));
        // A completed scan must report no message; the list is cleared so that the next case
        // starts empty.
        EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
        messages.clear();
        const QPixmap picture = f.grab();
        // The grabbed window must not be blank, whether or not it is saved.
        EXPECT_FALSE(test::is_blank(picture));
        if (const char* out = std::getenv("ZENTRIO_SCREENSHOT_DIR"))
            picture.save(QString(out) + "/scan_form_" + c.name + ".png");
    }
}

}  // namespace
}  // namespace zentrio::frontend
