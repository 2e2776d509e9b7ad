#pragma once
// The folder of Settings.ini and the log. A per-user store under
// $XDG_CONFIG_HOME/Zentrio/1.0/ may name it in its "UserPath" value; the
// program only reads that store. Without it, the executable's folder.
#include <string>

namespace zentrio {

// The store file inside the config home ($XDG_CONFIG_HOME or ~/.config).
std::string user_path_store(const std::string& config_home);
// "UserPath" with a trailing '/' added when missing; empty when absent.
std::string read_user_folder(const std::string& config_home);
// read_user_folder, or exe_folder (with a trailing '/') when that is empty.
std::string resolve_user_folder(const std::string& config_home, const std::string& exe_folder);

}  // namespace zentrio
