/*
 * Works out the folders for the settings and the log. A UserPath named in the store file serves
 * for both. Otherwise the config home holds the settings and the state home the log, each under
 * the Zentrio folder.
 */
#include "app/settings/user_folder.h"

#include "core/ini_file.h"

namespace zentrio {

namespace {

std::string with_delimiter(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

std::string user_path_store(const std::string& config_home) {
    // With config home /home/u/.config this gives /home/u/.config/Zentrio/1.0/registry.ini.
    return with_delimiter(config_home) + kProgramFolder + "/1.0/registry.ini";
}

std::string read_user_folder(const std::string& config_home) {
    if (config_home.empty()) return {};
    IniFile ini;
    if (!ini.load(user_path_store(config_home))) return {};
    return with_delimiter(ini.read_string("Zentrio", "UserPath"));
}

UserFolders resolve_user_folders(const std::string& config_home, const std::string& state_home) {
    const std::string stored = read_user_folder(config_home);
    if (!stored.empty()) return {stored, stored};
    return {with_delimiter(config_home) + kProgramFolder + "/",
            with_delimiter(state_home) + kProgramFolder + "/"};
}

}  // namespace zentrio
