/*
 * Reads the configuration window's keys from Settings.ini in the user folder and hands back hooks
 * that change single keys later. Each write reloads the whole file, changes only its own keys and
 * saves it again, so keys written elsewhere in the program survive.
 */
#include "frontend/configurations/config_settings.h"

#include <filesystem>
#include <system_error>

#include "core/ini_file.h"

namespace zentrio::frontend {
namespace {

constexpr const char* kSettingsFile = "Settings.ini";

template <class Change>
bool update_settings(const std::string& path, Change change, std::string* error) {
    // The user folder is made on the first write.
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    IniFile ini;
    // A file that cannot be read or decoded is left alone, not overwritten.
    if (!ini.load(path, error)) return false;
    // Every save writes the file as UTF-16LE with a BOM, whatever encoding it was read in.
    ini.set_encoding(IniFile::Encoding::Utf16LeBom);
    change(ini);
    return ini.save(path, error);
}

}  // namespace

bool write_config_list(const std::string& settings_path, const std::string& list_path,
                       std::string* error) {
    return update_settings(
        settings_path,
        [&](IniFile& ini) {
            ini.write_string("Configuration", "Last", list_path);
            // A new list makes the remembered channel number meaningless, so it is reset to -1,
            // which the window reads as no remembered entry.
            ini.write_int("Configuration", "Channel", -1);
        },
        error);
}

bool write_config_channel(const std::string& settings_path, int channel, std::string* error) {
    return update_settings(
        settings_path, [&](IniFile& ini) { ini.write_int("Configuration", "Channel", channel); },
        error);
}

ConfigSettings config_settings_from_file(const std::string& user_folder) {
    ConfigSettings s;
    s.user_folder = user_folder;
    const std::string path = user_folder + kSettingsFile;
    std::error_code ec;
    s.file_exists = std::filesystem::is_regular_file(path, ec);
    if (s.file_exists) {
        IniFile ini;
        ini.load(path);  // a broken file reads as empty: every key its default
        s.last = ini.read_string("Configuration", "Last");
        s.channel = int(ini.read_int("Configuration", "Channel", -1));
        // Any non-zero Auto_Open counts as on and is stored as 1.
        s.auto_open = ini.read_int("General", "Auto_Open", 0) != 0 ? 1 : 0;
    }
    // The hooks capture the full path by value and pass no error pointer, so a failed write
    // changes nothing and is not reported.
    s.remember_list = [path](const std::string& list_path) { write_config_list(path, list_path); };
    s.remember_channel = [path](int channel) { write_config_channel(path, channel); };
    return s;
}

}  // namespace zentrio::frontend
