#pragma once
// A first start with a ready configuration list: when the user folder has
// no Settings.ini yet, one is written that names the list, remembers its
// first entry and opens it automatically. An existing file is left alone.
#include <string>

namespace zentrio {

inline constexpr const char* kSeedListVariable = "ZENTRIO_CONFIGURATION_LIST";

// True when the file was written.
bool seed_configuration_settings(const std::string& user_folder, const std::string& list_path,
                                 std::string* error = nullptr);

}  // namespace zentrio
