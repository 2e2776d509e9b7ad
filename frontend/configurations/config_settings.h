#pragma once
// The settings-file keys of the configuration window, read from and
// written to Settings.ini in the user folder (UTF-16LE with a BOM); the
// other keys of the file stay as they are.
#include <string>

#include "frontend/configurations/config_environment.h"

namespace zentrio::frontend {

// `user_folder` ends with a path delimiter.
ConfigSettings config_settings_from_file(const std::string& user_folder);

bool write_config_list(const std::string& settings_path, const std::string& list_path,
                       std::string* error = nullptr);
bool write_config_channel(const std::string& settings_path, int channel,
                          std::string* error = nullptr);

}  // namespace zentrio::frontend
