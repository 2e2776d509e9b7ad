/*
 * Keeps the program's settings in an INI file saved as UTF-16LE with a BOM. read_settings fills a
 * Settings from the [General] and [Streaming] sections, giving each key its own default, and
 * reports whether the file loaded. write_settings and write_layout both go through update. update
 * loads the current file first so that keys the writer does not touch survive, and it never saves
 * over a file that failed to load.
 */
#include "app/settings/settings.h"

#include <filesystem>
#include <functional>
#include <system_error>

#include "core/ini_file.h"

namespace zentrio {

namespace {

// Section names shared by the reader and both writers; a key read from one section and written to
// another would never round-trip.
constexpr const char* kGeneral = "General";
constexpr const char* kStreaming = "Streaming";

// Loads the file for an update, keeping every key the writer does not
// touch. A file that exists but cannot be read or decoded is the user's:
// it is not written over. The user folder is made when it does not exist.
bool update(const std::string& path, const std::function<void(IniFile&)>& change,
            std::string* error) {
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    IniFile ini(IniFile::Encoding::Utf16LeBom);
    std::string why;
    // Only Failed stops the update; any other result, such as a file that does not exist yet, goes
    // on with whatever was loaded.
    if (ini.load_file(path, &why) == IniFile::LoadResult::Failed) {
        if (error) *error = why + "; the file is left as it is";
        return false;
    }
    // Set again after loading, so the save writes UTF-16LE with a BOM whatever encoding the load
    // left behind.
    ini.set_encoding(IniFile::Encoding::Utf16LeBom);
    change(ini);
    return ini.save(path, error);
}

}  // namespace

std::string settings_file_path(const std::string& user_folder) {
    return user_folder + "Settings.ini";
}

bool read_settings(const std::string& path, const SettingsDefaults& defaults, Settings& out,
                   std::string* error) {
    // An empty path returns before any read, so out keeps its member defaults; the first-start
    // seeding relies on this.
    if (path.empty()) return true;
    IniFile ini(IniFile::Encoding::Utf16LeBom);
    // The keys are still read when the load failed, so every field of out is assigned and only the
    // return value tells the caller the file was unusable.
    const bool usable = ini.load_file(path, error) != IniFile::LoadResult::Failed;
    // -1 means no saved layout; only write_layout stores this key.
    out.layout = static_cast<int>(ini.read_int(kGeneral, "Layout", -1));
    out.auto_start = ini.read_bool(kGeneral, "Auto_Start", false);
    out.auto_open = ini.read_bool(kGeneral, "Auto_Open", false);
    out.work_dir = ini.read_string(kGeneral, "Work_Dir", defaults.documents);
    out.record_dir = ini.read_string(kGeneral, "Record_Dir", defaults.videos);
    out.vlc_path = ini.read_string(kStreaming, "VLC_Path", "vlc");
    out.vlc_options = ini.read_string(kStreaming, "VLC_Options", "");
    out.local_port = ini.read_int(kStreaming, "Local_Port", 1234);
    out.local_ip = ini.read_string(kStreaming, "Local_IP", "0.0.0.0");
    out.remote_ip = ini.read_string(kStreaming, "Remote_IP", "0.0.0.0");
    out.remote_port = ini.read_int(kStreaming, "Remote_Port", 1234);
    // Receiver is only read; neither writer stores it, so a value put in the file by hand survives
    // every save.
    out.receiver = ini.read_string(kGeneral, "Receiver", "");
    return usable;
}

bool write_settings(const std::string& path, const Settings& s, std::string* error) {
    return update(
        path,
        [&s](IniFile& ini) {
            ini.write_bool(kGeneral, "Auto_Start", s.auto_start);
            ini.write_bool(kGeneral, "Auto_Open", s.auto_open);
            ini.write_string(kGeneral, "Work_Dir", s.work_dir);
            ini.write_string(kGeneral, "Record_Dir", s.record_dir);
            ini.write_string(kStreaming, "VLC_Path", s.vlc_path);
            ini.write_string(kStreaming, "VLC_Options", s.vlc_options);
            ini.write_int(kStreaming, "Local_Port", s.local_port);
            ini.write_string(kStreaming, "Local_IP", s.local_ip);
            ini.write_string(kStreaming, "Remote_IP", s.remote_ip);
            ini.write_int(kStreaming, "Remote_Port", s.remote_port);
        },
        error);
}

bool write_layout(const std::string& path, int layout_index, std::string* error) {
    return update(
        path, [layout_index](IniFile& ini) { ini.write_int(kGeneral, "Layout", layout_index); },
        error);
}

}  // namespace zentrio
