/*
 * Builds a configuration window's whole environment from one object: ConfigRig's constructor fills
 * `env` with callbacks that write into the rig's own counters and vectors. A test builds a window
 * from `rig.env` and `rig.prompter`, drives it, then reads those fields back. The driver is a
 * NiceMock preset with a locked front-end status, so uncalled or unexpected driver calls do not
 * fail a test. FakePrompter answers each dialog from values set in advance and records every
 * question it was asked. List files go into a ScratchDir that removes itself when the rig is
 * destroyed.
 */
#pragma once
// A configuration window's surroundings for tests: a mock driver, a
// prompter that answers from the test, settings and main-window hooks that
// record what they are told, and a scratch folder for list files.
#include <gmock/gmock.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/configurations/config_environment.h"
#include "frontend/configurations/configuration_list.h"
#include "frontend/configurations/lock_dialog.h"
#include "tests/frontend/configurations/mock_driver.h"

namespace zentrio::frontend::fakes {

// One record per `input()` call, keeping all three arguments so a test can check the prompt it was
// shown.
struct InputCall {
    std::string caption, prompt, default_text;
};

class FakePrompter : public ConfigPrompter {
  public:
    void message(const std::string& text) override { messages.push_back(text); }
    // Every question is recorded, and all of them get the same `confirm_answer`, which is true
    // unless a test changes it.
    bool confirm(const std::string& text) override {
        confirms.push_back(text);
        return confirm_answer;
    }
    // Answers are taken first-in, first-out from `inputs`. Once the queue is empty every further
    // call returns nullopt. A queued nullopt also returns no answer, but it still uses up its slot
    // in the queue.
    std::optional<std::string> input(const std::string& caption, const std::string& prompt,
                                     const std::string& default_text) override {
        input_calls.push_back({caption, prompt, default_text});
        if (inputs.empty()) return std::nullopt;
        auto answer = inputs.front();
        inputs.pop_front();
        return answer;
    }
    // Open and save requests share `file_requests`, so the order across both kinds of dialog is
    // kept.
    std::optional<std::string> open_file(const FileDialogRequest& r) override {
        file_requests.push_back(r);
        return open_answer;
    }
    std::optional<std::string> save_file(const FileDialogRequest& r) override {
        file_requests.push_back(r);
        return save_answer;
    }
    // Counts each call. With no `on_lock_dialog` set, the dialog counts as not accepted.
    bool enter_configuration(LockDialog& dialog) override {
        ++lock_dialogs;
        return on_lock_dialog ? on_lock_dialog(dialog) : false;
    }
    // Goes up by one for each "on" and down by one for each "off", so balanced calls leave it at
    // 0.
    void wait_cursor(bool on) override { cursor_depth += on ? 1 : -1; }

    std::vector<std::string> messages;
    std::vector<std::string> confirms;
    bool confirm_answer = true;
    std::deque<std::optional<std::string>> inputs;
    std::vector<InputCall> input_calls;
    std::optional<std::string> open_answer, save_answer;
    std::vector<FileDialogRequest> file_requests;
    std::function<bool(LockDialog&)> on_lock_dialog;
    int lock_dialogs = 0;
    int cursor_depth = 0;
};

class ScratchDir {
  public:
    // mkdtemp (POSIX) replaces the XXXXXX inside `pattern`'s own buffer, which is why the modified
    // `pattern` becomes the path. If it fails, `path_` stays empty and the destructor removes
    // nothing.
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zentrio-cfg-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // `folder()` keeps a trailing "/". The settings test compares `user_folder` against this exact
    // string.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string folder() const { return path_ + "/"; }

  private:
    std::string path_;
};

// Column order is standard, frequency, bandwidth or symbol rate, then three fixed signal texts,
// then flags. The fixed values -45 dBm, 87 % and 100 % match the locked status that ConfigRig
// gives the driver.
inline ConfigEntry config_entry(std::string caption, std::string standard, std::string freq,
                                std::string bs, std::string flags = {}) {
    return {std::move(caption),
            {std::move(standard), std::move(freq), std::move(bs), "-45 dBm", "87 %", "100 %",
             std::move(flags)}};
}

// Writes through ConfigurationList's own save, so the file has the same format the form loads.
inline void write_list(const std::string& path, std::vector<ConfigEntry> entries) {
    ConfigurationList list;
    list.entries = std::move(entries);
    list.save(path);
}

// Everything a window is built with; tests change fields before building.
struct ConfigRig {
    // The hooks capture `this`, so a ConfigRig must stay where it was built. A copy's callbacks
    // would still write into the original. A USB and front-end status of 0 is what the form shows
    // as "Communication OK" and "Initialized".
    ConfigRig() {
        FrontEndStatus locked;
        locked.standard = 0;
        locked.demod_lock = 1;
        locked.fec_lock = 1;
        locked.rssi = -45;
        locked.ssi = 87;
        locked.sqi = 100;
        locked_driver(driver, locked);
        env.receiver.usb_status = 0;
        env.receiver.frontend_status = 0;
        env.receiver.reopen = [this] {
            ++reopens;
            return reopen_result;
        };
        env.receiver.device_description = [] {
            return std::string("(VID 0x04B4 - PID 0x2021) KIRO");
        };
        env.receiver.read_board_serial = [this] { return serial; };
        env.receiver.set_rf_path = [this](int sd) { rf_paths.push_back(sd); };
        env.settings.file_exists = true;
        env.settings.user_folder = dir.folder();
        env.settings.remember_list = [this](const std::string& p) {
            remembered_lists.push_back(p);
        };
        env.settings.remember_channel = [this](int c) { remembered_channels.push_back(c); };
        env.main.version_text = "1.0.0.19";
        env.main.work_dir = dir.folder();
        env.main.set_last_configuration_index = [this](int i) { last_configuration_index = i; };
        env.main.show_device_description = [this](const std::string& d) { shown_description = d; };
        env.sleep_ms = [this](int ms) { slept_ms += ms; };
    }

    // A list file named in the settings as the last one used.
    void use_list(std::vector<ConfigEntry> entries, const std::string& name = "list.ini") {
        env.settings.last = dir.file(name);
        write_list(env.settings.last, std::move(entries));
    }

    // Declared first, so it is destroyed last and removes the folder only after the other members
    // are gone.
    ScratchDir dir;
    ::testing::NiceMock<MockDriver> driver;
    FrontEndStatus status;
    FakePrompter prompter;
    // Members are initialized in declaration order, so `driver` and `status` already exist when
    // `env` is built with them.
    ConfigEnvironment env{driver, status, {}, {}, {}, {}, {}};

    int reopens = 0;
    int reopen_result = 0;
    std::optional<std::string> serial = std::string("ZNT000042");
    std::vector<int> rf_paths;
    std::vector<std::string> remembered_lists;
    std::vector<int> remembered_channels;
    // Stays -1 until the form calls `set_last_configuration_index`.
    int last_configuration_index = -1;
    std::string shown_description;
    int slept_ms = 0;
};

}  // namespace zentrio::frontend::fakes
