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
    return with_delimiter(config_home) + "Zentrio/1.0/registry.ini";
}

std::string read_user_folder(const std::string& config_home) {
    if (config_home.empty()) return {};
    IniFile ini;
    if (!ini.load(user_path_store(config_home))) return {};
    return with_delimiter(ini.read_string("Zentrio", "UserPath"));
}

std::string resolve_user_folder(const std::string& config_home, const std::string& exe_folder) {
    std::string folder = read_user_folder(config_home);
    return folder.empty() ? with_delimiter(exe_folder) : folder;
}

}  // namespace zentrio
