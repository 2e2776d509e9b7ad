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
    std::string vlc_path = "vlc";  // a player on the PATH, or its file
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

// A missing file: every value takes its default. One that cannot be read
// or decoded: the defaults too, and false with the reason; the writers
// below then leave it alone. An empty path leaves `out` as it is.
bool read_settings(const std::string& path, const SettingsDefaults& defaults, Settings& out,
                   std::string* error = nullptr);
// The dialog's values (General and Streaming, Layout excepted); the other
// keys of the file stay. False with the reason when the file exists but
// cannot be read or decoded (it is not written over) or the write fails.
bool write_settings(const std::string& path, const Settings& s, std::string* error = nullptr);
bool write_layout(const std::string& path, int layout_index, std::string* error = nullptr);

}  // namespace zentrio
