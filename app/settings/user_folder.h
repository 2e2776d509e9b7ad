#pragma once
// Where the program keeps its files. A per-user store under
// $XDG_CONFIG_HOME/Zentrio/1.0/ may name a user folder in its "UserPath"
// value (the program only reads it); settings, configuration lists and the
// log then live there. Without it, the settings and configuration lists go
// to $XDG_CONFIG_HOME/Zentrio/ and the log to $XDG_STATE_HOME/Zentrio/, never
// beside the program, which may be read-only or rebuilt.
#include <string>

namespace zentrio {

inline constexpr const char* kProgramFolder = "Zentrio";

// The store file inside the config home ($XDG_CONFIG_HOME or ~/.config).
std::string user_path_store(const std::string& config_home);
// "UserPath" with a trailing '/' added when missing; empty when absent.
std::string read_user_folder(const std::string& config_home);

struct UserFolders {
    std::string settings;  // Settings.ini and the configuration lists
    std::string log;       // Zentrio.log
};
// Both end in '/'. `state_home` is $XDG_STATE_HOME (or ~/.local/state).
UserFolders resolve_user_folders(const std::string& config_home, const std::string& state_home);

}  // namespace zentrio
