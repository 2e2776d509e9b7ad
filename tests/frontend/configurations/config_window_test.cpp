/*
 * Drives the configuration window through a ConfigRig, which supplies the environment, the
 * prompter that stands in for dialogs and messages, and a mock driver. Each test then checks the
 * window's fields and button states, the driver calls, and what the rig recorded. Construction
 * already reads the receiver status, the settings and the list file. So each test sets up the rig
 * before the window is built, either through make() or by building one directly. Table-driven
 * tests build a fresh ConfigRig for each row, so no list, setting or driver expectation carries
 * from one row to the next.
 */
#include "frontend/configurations/config_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/ini_file.h"
#include "tests/frontend/configurations/config_rig.h"

using namespace zentrio::frontend;
using namespace zentrio::frontend::fakes;
using ::testing::_;
using ::testing::Field;
using ::testing::Return;

namespace {

// Three entries, one per family: index 0 is terrestrial, 1 is cable and 2 is satellite. Later
// tests select by these indexes, and the satellite row's "vh" flag is what the satellite test
// expects to drive the voltage and tone calls.
std::vector<ConfigEntry> three_channels() {
    return {config_entry("Mux 1", "DVB-T", "474.166 MHz", "8 MHz", "HP"),
            config_entry("Cable", "DVB-C", "346.000 MHz", "6.88 Mbps", "QAM64"),
            config_entry("Astra", "DVB-S2", "1178.000 MHz", "27.50 Mbps", "vh")};
}

class ConfigWindowTest : public ::testing::Test {
  protected:
    // Builds the window in place only when called, so a test can first load a list, change
    // settings and set driver expectations that the constructor will see. A second call replaces
    // the first window.
    ConfigWindow& make() {
        window_.emplace(rig.env, rig.prompter);
        return *window_;
    }
    // Declared before window_, and members are destroyed in reverse order, so the window goes
    // before the rig whose env and prompter it was built from.
    ConfigRig rig;
    std::optional<ConfigWindow> window_;
};

}  // namespace

TEST_F(ConfigWindowTest, StatusFieldsShowTheReceiver) {
    // Each row gives the receiver's USB and front-end status codes, what the reopen returns, and
    // the expected fields. A nonzero USB status triggers one reopen whose result is reported: row
    // three (usb 1, reopen 1) shows "Error 1" in light red, while row four (usb 1, reopen 0)
    // recovers to "Communication OK". A nonzero front-end status shows "Error n" on the device
    // field. device_error is set whenever either field is red.
    struct Case {
        int usb, frontend, reopened;
        const char* device;
        FieldColour device_colour;
        const char* usb_text;
        FieldColour usb_colour;
        bool error;
    } cases[] = {
        {0, 0, 0, "Initialized", FieldColour::Green, "Communication OK", FieldColour::Green, false},
        {0, 2, 0, "Error 2", FieldColour::LightRed, "Communication OK", FieldColour::Green, true},
        {1, 0, 1, "Initialized", FieldColour::Green, "Error 1", FieldColour::LightRed, true},
        {1, 0, 0, "Initialized", FieldColour::Green, "Communication OK", FieldColour::Green, false},
        {-1, -2, 4, "Error -2", FieldColour::LightRed, "Error 4", FieldColour::LightRed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.usb) + "/" + std::to_string(c.frontend));
        // A new rig per row, so the reopen counter starts from zero each time.
        ConfigRig r;
        r.env.receiver.usb_status = c.usb;
        r.env.receiver.frontend_status = c.frontend;
        r.reopen_result = c.reopened;
        ConfigWindow w(r.env, r.prompter);
        // The window tries a reopen only when the USB status is nonzero.
        EXPECT_EQ(r.reopens, c.usb != 0 ? 1 : 0);
        EXPECT_EQ(w.device_status().text, c.device);
        EXPECT_EQ(w.device_status().colour, c.device_colour);
        EXPECT_EQ(w.usb_status().text, c.usb_text);
        EXPECT_EQ(w.usb_status().colour, c.usb_colour);
        EXPECT_EQ(w.device_error(), c.error);
        // The description is filled only when USB communication is green; a red USB field leaves
        // it empty.
        EXPECT_EQ(r.shown_description.empty(), c.usb_colour != FieldColour::Green);
    }
    // Pins the exact RGB values behind the colour names, so a palette change shows up here.
    EXPECT_EQ(field_colour_rgb(FieldColour::LightRed), 0xFFB0B0u);
    EXPECT_EQ(field_colour_rgb(FieldColour::Green), 0x2DC45Eu);
}

TEST_F(ConfigWindowTest, ListComesFromTheSettingsOrTheUserFolder) {
    // With a list file named by the settings, the window loads it. With nothing selected yet, only
    // Clear is enabled, and only because the list is not empty.
    rig.use_list(three_channels());
    EXPECT_EQ(make().entries().size(), 3u);
    EXPECT_EQ(window_->list_path(), rig.env.settings.last);
    EXPECT_TRUE(window_->clear_enabled());
    EXPECT_FALSE(window_->edit_enabled());
    EXPECT_FALSE(window_->play_enabled());
    EXPECT_EQ(window_->version_label(), "Software Version: 1.0.0.19");

    ConfigRig fresh;  // no settings file: <user folder>Zentrio.ini when present
    fresh.env.settings.file_exists = false;
    {
        // Scoped so this window is gone before the list file is written below. With neither a
        // settings file nor the user-folder list, the path stays empty.
        ConfigWindow w(fresh.env, fresh.prompter);
        EXPECT_EQ(w.list_path(), "");
    }
    // Once the user-folder file exists, a new window takes it as its list and loads its three
    // entries.
    write_list(fresh.dir.file("Zentrio.ini"), three_channels());
    ConfigWindow w(fresh.env, fresh.prompter);
    EXPECT_EQ(w.list_path(), fresh.dir.file("Zentrio.ini"));
    EXPECT_EQ(w.entries().size(), 3u);
}

TEST_F(ConfigWindowTest, ShowingReadsTheBoardAndSelectsTheRememberedEntry) {
    // Rows vary the serial read from the board, the main window's active index, and the 1-based
    // channel from the settings. Channel 2 selects index 1 and channel 3 selects index 2. Channel
    // 4 is past the three entries and -1 means none, so both leave nothing selected. With
    // main_index 0 the settings channel is not used and nothing is selected here. The "ZNT" serial
    // adds a device name, "ABC" does not, and no serial leaves both labels bare.
    struct Case {
        std::optional<std::string> serial;
        int main_index, channel;
        const char* serial_label;
        const char* name_label;
        int selected;
    } cases[] = {
        {"ZNT000042", -1, 2, "Serial Number: ZNT000042", "Device Name: Zentrio", 1},
        {"ABC000042", -1, 3, "Serial Number: ABC000042", "Device Name", 2},
        {std::nullopt, -1, 4, "Serial Number", "Device Name", -1},  // beyond the list
        {"ZNT000042", 0, 2, "Serial Number: ZNT000042", "Device Name: Zentrio", -1},
        {"ZNT000042", -1, -1, "Serial Number: ZNT000042", "Device Name: Zentrio", -1},
    };
    for (const Case& c : cases) {
        ConfigRig r;
        r.use_list(three_channels());
        r.serial = c.serial;
        r.env.main.last_configuration_index = c.main_index;
        r.env.settings.channel = c.channel;
        ConfigWindow w(r.env, r.prompter);
        w.form_show();
        EXPECT_EQ(w.serial_label(), c.serial_label);
        EXPECT_EQ(w.device_name_label(), c.name_label);
        EXPECT_EQ(w.selected(), c.selected);
        EXPECT_EQ(w.ensure_visible(), c.selected);
        // The timer runs exactly when an entry is selected, so no row runs it with nothing
        // selected.
        EXPECT_EQ(w.timer_running(), c.selected >= 0);
        // Defaults after showing: packets per transfer "Auto" and priority index 3.
        EXPECT_EQ(kPacketChoices[size_t(w.packets_index())], "Auto");
        EXPECT_EQ(w.priority_index(), 3);
    }
}

TEST_F(ConfigWindowTest, PlayTunesTheEntryAndSwitchesTheOutput) {
    rig.use_list(three_channels());
    // Captures the request the window sends, so its fields can be checked after play().
    LockRequest seen;
    EXPECT_CALL(rig.driver, lock_to_carrier(_)).WillOnce([&](const LockRequest& r) {
        seen = r;
        return 1;
    });
    // ts_mode answering the same mode it was given counts as the output being switched. The retry
    // test shows that an answer of 0 gives a GPIF error.
    EXPECT_CALL(rig.driver, ts_mode(3)).WillOnce(Return(3));
    ConfigWindow& w = make();
    w.form_show();
    w.select(0);
    EXPECT_TRUE(w.play_enabled());
    w.play();
    EXPECT_TRUE(w.accepted());
    EXPECT_EQ(seen.frequency, 474'166'000);  // a hand-written frequency plays as written
    // "8 MHz" in the entry becomes 8,000,000 Hz in the request.
    EXPECT_EQ(seen.bandwidth_hz, 8'000'000);
    EXPECT_EQ(w.packets_per_transfer(), 0);  // "Auto": sized by the stream's rate
    EXPECT_EQ(w.priority_index(), 3);
    EXPECT_EQ(w.device_status().text, "Locked");
    EXPECT_EQ(w.device_status().colour, FieldColour::Green);
    EXPECT_EQ(w.rf_source(), "DVB-T, 474.166 MHz");
    EXPECT_EQ(rig.last_configuration_index, 0);
    // The remembered channel is 1-based: entry 0 is stored as channel 1, while the configuration
    // index stays 0.
    EXPECT_EQ(rig.remembered_channels, std::vector<int>{1});
    EXPECT_EQ(rig.rf_paths, std::vector<int>{0});
    // The busy cursor is pushed and popped in pairs, so the depth is back at 0 once play()
    // returns.
    EXPECT_EQ(rig.prompter.cursor_depth, 0);
    EXPECT_FALSE(w.busy());
}

TEST_F(ConfigWindowTest, LockAndGpifErrorsCanBeRetriedDeviceErrorsCannot) {
    rig.use_list(three_channels());
    // The first lock fails and every later one succeeds. The first output switch fails and the
    // second succeeds. So the three plays below see a lock error, then a GPIF error, then success.
    EXPECT_CALL(rig.driver, lock_to_carrier(_)).WillOnce(Return(0)).WillRepeatedly(Return(1));
    EXPECT_CALL(rig.driver, ts_mode(3)).WillOnce(Return(0)).WillOnce(Return(3));
    ConfigWindow& w = make();
    w.select(0);
    w.play();
    // The frequency tried and what the driver answered.
    EXPECT_EQ(w.device_status().text,
              "Lock Error at 474.166 MHz: no carrier found within the lock time");
    // A lock error is yellow and leaves Play enabled for a retry, unlike the device error further
    // down.
    EXPECT_EQ(w.device_status().colour, FieldColour::Yellow);
    EXPECT_TRUE(w.play_enabled());
    w.play();
    EXPECT_EQ(w.device_status().text, "GPIF Error");
    EXPECT_EQ(w.device_status().colour, FieldColour::LightRed);
    EXPECT_FALSE(w.accepted());
    w.play();
    EXPECT_TRUE(w.accepted());

    ConfigRig broken;
    broken.use_list(three_channels());
    // A front-end error found at start-up disables Play. Calling play() anyway reaches neither the
    // lock nor the standard switch, and the error text stays.
    broken.env.receiver.frontend_status = 2;
    EXPECT_CALL(broken.driver, lock_to_carrier(_)).Times(0);
    EXPECT_CALL(broken.driver, switch_to_standard(_, _)).Times(0);
    ConfigWindow b(broken.env, broken.prompter);
    b.select(0);
    EXPECT_FALSE(b.play_enabled());
    b.play();
    EXPECT_EQ(b.device_status().text, "Error 2");
    EXPECT_FALSE(b.accepted());
}

TEST_F(ConfigWindowTest, SatelliteAfterTerrestrialStartsTheFrontEndOver) {
    rig.use_list(three_channels());
    // The main window last used standard 5 and the driver still reports 5. Playing the satellite
    // entry is expected to switch once to 5 with true and once to 3 with false. These expectations
    // are not in a sequence, so gmock does not check their order.
    rig.env.main.last_acquisition_standard = 5;
    ON_CALL(rig.driver, current_standard()).WillByDefault(Return(5));
    EXPECT_CALL(rig.driver, switch_to_standard(5, true)).WillOnce(Return(1));
    EXPECT_CALL(rig.driver, switch_to_standard(3, false)).WillOnce(Return(1));
    EXPECT_CALL(rig.driver, sat_voltage(13));  // "vh": vertical
    EXPECT_CALL(rig.driver, sat_tone(1));      // high band
    ConfigWindow& w = make();
    w.select(2);
    w.play();
    EXPECT_TRUE(w.accepted());
    EXPECT_EQ(rig.slept_ms, 2000);  // after the restart and after the lock
    // The satellite tuning keeps its frequency in kHz ("1178.000 MHz" becomes 1,178,000) and
    // carries a fixed 8,000,000 bandwidth.
    EXPECT_EQ(w.last_tuning().frequency, 1'178'000);
    EXPECT_EQ(w.last_tuning().bandwidth, 8'000'000);
}

TEST_F(ConfigWindowTest, AnEntryThatIsNotANumberIsReportedNotPlayed) {
    // Entry 0 cannot parse its frequency. Entry 1 parses but names a standard the window does not
    // know.
    rig.use_list({config_entry("Bad", "DVB-T", "abc MHz", "8 MHz"),
                  config_entry("Odd", "DVB-X", "474 MHz", "8 MHz")});
    EXPECT_CALL(rig.driver, lock_to_carrier(_)).Times(0);
    ConfigWindow& w = make();
    w.select(0);
    w.play();
    // The parse failure reaches the user as a message before any driver call. The status, busy
    // flag and cursor are all left as they were before play().
    EXPECT_EQ(rig.prompter.messages,
              std::vector<std::string>{"'abc MHz' is not a valid floating point value"});
    EXPECT_EQ(w.device_status().text, "Initialized");
    EXPECT_FALSE(w.busy());
    EXPECT_EQ(rig.prompter.cursor_depth, 0);
    w.select(1);  // unknown standard: the tuning fails
    w.play();
    EXPECT_TRUE(w.device_status().text.starts_with("Lock Error at ")) << w.device_status().text;
    EXPECT_TRUE(w.device_status().text.ends_with(": unknown standard")) << w.device_status().text;
}

TEST_F(ConfigWindowTest, AddTunesAndStoresTheChannel) {
    // Each row picks a dialog standard index and a frequency, then checks the stored entry text
    // and the rf_source line. In the cable row the stored frequency is rounded to a whole MHz
    // (346.6 becomes "347.000 MHz"), while rf_source keeps 346.600. B_S comes from the dialog's
    // default symbol rate, 6,875,000, shown as "6.88 Mbps". rf_source pads the frequency to eight
    // characters, hence " 474.166" but "1178.000".
    struct Case {
        int standard_index;
        double frequency;
        const char* rf_source;
        const char* stored_frequency;
        const char* stored_bs;
    } cases[] = {
        {0, 474.166, "DVB-T,  474.166 MHz", "474.166 MHz", "8 MHz"},
        {2, 346.6, "DVB-C,  346.600 MHz", "347.000 MHz", "6.88 Mbps"},
        {3, 1'178'000, "DVB-S, 1178.000 MHz", "1178.000 MHz", "27.50 Mbps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rf_source);
        ConfigRig r;
        // Stands in for the user filling in the lock dialog and pressing OK.
        r.prompter.on_lock_dialog = [&](LockDialog& d) {
            d.select_standard(c.standard_index);
            d.set_frequency(c.frequency);
            return true;
        };
        // The name the user types when asked.
        r.prompter.inputs.push_back("My channel");
        ConfigWindow w(r.env, r.prompter);
        w.add();
        ASSERT_EQ(w.entries().size(), 1u);
        EXPECT_EQ(r.prompter.input_calls.at(0).caption, "Save as configuration...");
        EXPECT_EQ(r.prompter.input_calls.at(0).prompt, "Enter channel name:");
        // The default name is "Channel" followed by the entry count plus one, here 1 for an empty
        // list.
        EXPECT_EQ(r.prompter.input_calls.at(0).default_text, "Channel 1");
        const ConfigEntry& e = w.entries()[0];
        EXPECT_EQ(e.caption, "My channel");
        EXPECT_EQ(e.sub[ConfigEntry::Frequency], c.stored_frequency);
        EXPECT_EQ(e.sub[ConfigEntry::B_S], c.stored_bs);
        EXPECT_EQ(w.rf_source(), c.rf_source);
        EXPECT_EQ(w.device_status().text, "Locked");
        EXPECT_TRUE(w.modified());
        EXPECT_TRUE(w.add_enabled());
        EXPECT_TRUE(w.clear_enabled());
    }
}

TEST_F(ConfigWindowTest, TheNextAddStartsFromTheLastTuning) {
    // Copies of each dialog as the window handed it over, taken before the callback changes it, so
    // they show what the window preset.
    std::vector<LockDialog> seen;
    rig.prompter.on_lock_dialog = [&](LockDialog& d) {
        seen.push_back(d);
        if (seen.size() == 1) {
            d.select_standard(2);
            d.set_frequency(346.6);
            d.symbol_rate = 6'900'000;
            d.second_index = 3;
        }
        return true;
    };
    // The second name prompt is cancelled, so the second add tunes but stores nothing.
    rig.prompter.inputs = {"One", std::nullopt};
    ConfigWindow& w = make();
    w.add();  // first: nothing tuned yet, the dialog's own defaults
    EXPECT_EQ(seen[0].standard_index, 0);
    // Cable tunings have no bandwidth: a cable first tuning leaves no preset.
    w.add();
    EXPECT_EQ(seen[1].standard_index, 0);
    EXPECT_EQ(w.entries().size(), 1u);  // the second name was not given

    ConfigRig r;
    std::vector<LockDialog> dialogs;
    r.prompter.on_lock_dialog = [&](LockDialog& d) {
        dialogs.push_back(d);
        if (dialogs.size() == 1) {
            d.select_standard(1);
            d.set_frequency(650.5);
            d.second_index = 0;
            d.third_index = 2;
            d.auto_detect = true;
        }
        return true;
    };
    // Each of the two adds sends select_plp(-1).
    EXPECT_CALL(r.driver, select_plp(-1)).Times(2);
    EXPECT_CALL(r.driver, ter_auto_detect(1)).Times(1);  // ticked the first time only
    // The second dialog is accepted as preset. Auto detect is not carried into the preset, so it
    // goes out as 0.
    EXPECT_CALL(r.driver, ter_auto_detect(0)).Times(1);
    ConfigWindow w2(r.env, r.prompter);
    w2.add();
    w2.add();
    // The second dialog is preset from the first T2 tuning: the standard index, the frequency back
    // in MHz, and the bandwidth and lock-mode item indexes.
    EXPECT_EQ(dialogs[1].standard_index, 1);
    EXPECT_DOUBLE_EQ(dialogs[1].frequency, 650.5);
    EXPECT_EQ(dialogs[1].second_index, 0);
    EXPECT_EQ(dialogs[1].third_index, 2);
}

TEST_F(ConfigWindowTest, AddThatDoesNotLockAddsNothing) {
    // The lock fails on the only try.
    EXPECT_CALL(rig.driver, lock_to_carrier(_)).WillOnce(Return(0));
    rig.prompter.on_lock_dialog = [](LockDialog&) { return true; };
    ConfigWindow& w = make();
    w.add();
    ASSERT_EQ(rig.prompter.messages.size(), 1u);
    EXPECT_TRUE(rig.prompter.messages[0].starts_with("Lock Error at "));
    EXPECT_TRUE(rig.prompter.messages[0].ends_with(" MHz: no carrier found within the lock time"))
        << rig.prompter.messages[0];
    // No name is asked for when the tuning did not lock, so nothing is added and the list stays
    // unmodified.
    EXPECT_TRUE(rig.prompter.input_calls.empty());
    EXPECT_TRUE(w.entries().empty());
    EXPECT_FALSE(w.modified());
}

TEST_F(ConfigWindowTest, EditDeleteAndClear) {
    rig.use_list(three_channels());
    ConfigWindow& w = make();
    w.edit();  // nothing selected
    EXPECT_TRUE(rig.prompter.input_calls.empty());
    w.select(1);
    // The first edit is cancelled and must leave the list unmodified; the second renames entry 1.
    rig.prompter.inputs = {std::nullopt, "Cable 2"};
    w.edit();
    EXPECT_FALSE(w.modified());
    w.edit();
    EXPECT_EQ(rig.prompter.input_calls[1].caption, "Edit configuration...");
    EXPECT_EQ(rig.prompter.input_calls[1].prompt, "Enter channel description:");
    // The prompt starts from the entry's current caption.
    EXPECT_EQ(rig.prompter.input_calls[1].default_text, "Cable");
    EXPECT_EQ(w.entries()[1].caption, "Cable 2");
    EXPECT_TRUE(w.modified());

    // Removing entry 1 moves the satellite entry up to index 1 and clears the selection, which
    // stops the timer.
    w.remove_selected();
    ASSERT_EQ(w.entries().size(), 2u);
    EXPECT_EQ(w.entries()[1].caption, "Astra");
    EXPECT_EQ(w.selected(), -1);
    EXPECT_FALSE(w.timer_running());

    w.select(0);
    // Clear also forgets the list path, so a later save has to ask where to write.
    w.clear();
    EXPECT_TRUE(w.entries().empty());
    EXPECT_EQ(w.list_path(), "");
    EXPECT_FALSE(w.play_enabled());
    EXPECT_FALSE(w.popup_play_enabled());
    EXPECT_FALSE(w.clear_enabled());
}

TEST_F(ConfigWindowTest, SaveAndOpenRoundTrip) {
    // Starts from first.ini, then clears the list so that save() has no path and must ask.
    rig.use_list(three_channels(), "first.ini");
    ConfigWindow& w = make();
    w.clear();
    // The answer has no extension; the window appends ".ini".
    rig.prompter.save_answer = rig.dir.file("second");
    rig.prompter.on_lock_dialog = [](LockDialog& d) {
        d.set_frequency(474.166);
        return true;
    };
    rig.prompter.inputs = {"Added"};
    w.add();
    w.save();  // no list path: asks where
    ASSERT_EQ(rig.prompter.file_requests.size(), 1u);
    EXPECT_EQ(rig.prompter.file_requests[0].filter, "INI files (*.ini)|*.ini");
    EXPECT_EQ(rig.prompter.file_requests[0].initial_dir, rig.env.main.work_dir);
    EXPECT_EQ(w.list_path(), rig.dir.file("second.ini"));
    // A successful save remembers the new list path.
    EXPECT_EQ(rig.remembered_lists, std::vector<std::string>{rig.dir.file("second.ini")});
    EXPECT_FALSE(w.modified());

    rig.prompter.open_answer = rig.dir.file("first.ini");
    w.open();
    EXPECT_EQ(rig.prompter.file_requests[1].filter, "INI files (*.ini)|*.ini|All files (*.*)|*.*");
    // Open suggests the current list's file name.
    EXPECT_EQ(rig.prompter.file_requests[1].file_name, "second.ini");
    EXPECT_EQ(w.entries().size(), 3u);
    EXPECT_EQ(w.list_path(), rig.dir.file("first.ini"));

    rig.prompter.open_answer = rig.dir.file("second.ini");
    w.open();
    ASSERT_EQ(w.entries().size(), 1u);
    EXPECT_EQ(w.entries()[0].caption, "Added");
    EXPECT_EQ(w.entries()[0].sub[ConfigEntry::Frequency], "474.166 MHz");
    EXPECT_EQ(w.entries()[0].sub[ConfigEntry::Flags], "HP");

    // Neither a file without channels nor one that cannot be read is taken:
    // path, entries and Last stay, so a later Save cannot write over it.
    const std::string empty = rig.dir.file("empty.ini");
    // This file holds a section other than the channel list: it is readable but has no channels.
    std::ofstream(empty) << "[Other]\nx=1\n";
    const std::string unreadable = rig.dir.file("folder.ini");
    // A directory with an .ini name cannot be read as a file.
    std::filesystem::create_directory(unreadable);
    for (const std::string& bad : {empty, unreadable}) {
        rig.prompter.messages.clear();
        rig.prompter.open_answer = bad;
        w.open();
        EXPECT_EQ(w.entries().size(), 1u);
        EXPECT_EQ(w.list_path(), rig.dir.file("second.ini"));
        EXPECT_EQ(rig.remembered_lists.back(), rig.dir.file("second.ini"));
        ASSERT_EQ(rig.prompter.messages.size(), 1u) << bad;  // the user is told why
    }

    // Unsaved edits: opening another list asks first and saves when told.
    rig.prompter.inputs = {"Edited"};
    w.select(0);
    w.edit();
    EXPECT_TRUE(w.modified());
    rig.prompter.open_answer = rig.dir.file("first.ini");
    w.open();
    // The window asks once, before opening. The edited list is saved to second.ini, and then
    // first.ini is loaded.
    EXPECT_EQ(rig.prompter.confirms, std::vector<std::string>{std::string(kSaveChangesQuestion)});
    EXPECT_EQ(w.entries().size(), 3u);
    EXPECT_FALSE(w.modified());
    zentrio::frontend::ConfigurationList saved;
    ASSERT_TRUE(saved.load(rig.dir.file("second.ini")));
    ASSERT_EQ(saved.entries.size(), 1u);
    EXPECT_EQ(saved.entries[0].caption, "Edited");
}

TEST_F(ConfigWindowTest, SavingAnEmptyListWritesAnEmptyFile) {
    rig.use_list(three_channels());
    ConfigWindow& w = make();
    // Keeps the loaded list's path, so the empty list can be saved back over the same file.
    const std::string path = w.list_path();
    w.clear();
    rig.prompter.save_answer = path;
    w.save();
    zentrio::IniFile ini;
    ASSERT_TRUE(ini.load(path));
    // An empty list leaves a file with no sections at all.
    EXPECT_TRUE(ini.sections().empty());
}

TEST_F(ConfigWindowTest, ClosingAsksToSaveAChangedList) {
    rig.use_list(three_channels());
    ConfigWindow& w = make();
    // With the list unchanged, closing asks nothing.
    w.close_query();
    EXPECT_TRUE(rig.prompter.confirms.empty());

    w.select(0);
    w.remove_selected();
    rig.prompter.confirm_answer = false;
    // Declining keeps the file as it was, still with three entries.
    w.close_query();
    EXPECT_EQ(rig.prompter.confirms,
              std::vector<std::string>{"Save changes to configuration list?"});
    ConfigurationList on_disk;
    on_disk.load(w.list_path());
    EXPECT_EQ(on_disk.entries.size(), 3u);

    rig.prompter.confirm_answer = true;
    // Accepting writes the two remaining entries and clears the modified flag.
    w.close_query();
    on_disk.load(w.list_path());
    EXPECT_EQ(on_disk.entries.size(), 2u);
    EXPECT_FALSE(w.modified());
}

TEST_F(ConfigWindowTest, AutoOpenPlaysOnceAndTheButtonBlinks) {
    rig.use_list(three_channels());
    rig.env.settings.channel = 1;
    // Auto open is set and the rig leaves this as the first configuration, so auto_open() reports
    // true and the remembered channel 1 is selected as index 0.
    rig.env.settings.auto_open = 1;
    EXPECT_CALL(rig.driver, lock_to_carrier(_)).WillOnce(Return(0));
    ConfigWindow& w = make();
    EXPECT_TRUE(w.auto_open());
    w.form_show();
    ASSERT_EQ(w.selected(), 0);
    w.timer_tick();  // plays; no lock
    EXPECT_TRUE(w.device_status().text.starts_with("Lock Error at "));
    // The tick that played sets the blink phase, and the next tick clears it.
    EXPECT_TRUE(w.blink_phase());
    w.timer_tick();  // the user has the window now
    EXPECT_FALSE(w.blink_phase());
    // Clearing the selection stops the timer.
    w.select(-1);
    EXPECT_FALSE(w.timer_running());

    ConfigRig later;  // not the first configuration: never automatic
    later.env.settings.auto_open = 1;
    later.env.main.first_configuration = false;
    ConfigWindow l(later.env, later.prompter);
    EXPECT_FALSE(l.auto_open());
}

TEST(SplitFilter, TextAndPatternPairs) {
    // The filter is read as "|"-separated text and pattern pairs. A piece with no pattern after it
    // gives no pair, and neither does an empty string.
    const auto pairs = split_filter("INI files (*.ini)|*.ini|All files (*.*)|*.*");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].text, "All files (*.*)");
    EXPECT_EQ(pairs[1].pattern, "*.*");
    EXPECT_TRUE(split_filter("").empty());
    EXPECT_EQ(split_filter("odd").size(), 0u);
}

TEST_F(ConfigWindowTest, TheActiveConfigurationIsShownWhenStillLocked) {
    rig.use_list(three_channels());
    // The main window's active index 1 takes precedence over settings channel 3.
    rig.env.main.last_configuration_index = 1;
    rig.env.settings.channel = 3;  // not used: the main window has its own
    ConfigWindow& w = make();
    // Called before form_show(), it chooses index 1 and fills rf_source from that entry.
    w.show_active_configuration(1);
    w.form_show();
    EXPECT_EQ(w.selected(), 1);
    EXPECT_EQ(w.rf_source(), "DVB-C, 346.000 MHz");
    w.show_active_configuration(7);  // beyond the list: nothing
    EXPECT_EQ(w.selected(), 1);
}
