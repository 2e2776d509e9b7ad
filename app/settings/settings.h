#pragma once
// The program's settings kept in Settings.ini (UTF-16LE with a BOM) in the
// user folder. Read once when the main window is built, written by the
// "Settings" dialog; other writers (layouts, configurations) keep theirs.
#include <cstdint>
#include <string>

namespace zentrio {

struct Settings {
    int layout = -1;
    bool auto_start = false;
    bool auto_open = false;
    std::string work_dir;
    std::string record_dir;
    std::string vlc_path;
    std::string vlc_options;
    int64_t local_port = 1234;
    std::string local_ip = "0.0.0.0";
    std::string remote_ip = "0.0.0.0";
    int64_t remote_port = 1234;
    // [General] Receiver: "emulator:<plan.ini>" for the emulated receiver;
    // empty for the USB receiver. Read only; the environment's
    // ZENTRIO_RECEIVER takes precedence.
    std::string receiver;
};

struct SettingsDefaults {
    std::string documents;
    std::string videos;
};

// user folder + "Settings.ini".
std::string settings_file_path(const std::string& user_folder);

// Missing or unreadable file: every value takes its default. An empty
// path leaves `out` as it is.
void read_settings(const std::string& path, const SettingsDefaults& defaults, Settings& out);
// The dialog's values (General and Streaming, Layout excepted); the other
// keys of the file stay.
bool write_settings(const std::string& path, const Settings& s, std::string* error = nullptr);
bool write_layout(const std::string& path, int layout_index, std::string* error = nullptr);

}  // namespace zentrio
