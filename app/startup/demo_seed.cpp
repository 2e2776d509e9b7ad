/*
 * Writes a first-start Settings.ini that names a configuration list and opens it automatically,
 * but only when a list path is given and no Settings.ini exists yet.
 */
#include "app/startup/demo_seed.h"

#include <filesystem>

#include "app/settings/known_folders.h"
#include "app/settings/settings.h"
#include "frontend/configurations/config_settings.h"

namespace zentrio {

bool seed_configuration_settings(const std::string& user_folder, const std::string& list_path,
                                 std::string* error) {
    const std::string path = settings_file_path(user_folder);
    std::error_code ec;
    if (list_path.empty() || std::filesystem::exists(path, ec)) return false;
    Settings s;
    read_settings("", {documents_folder(), videos_folder()}, s);
    s.work_dir = documents_folder();
    s.record_dir = videos_folder();
    s.auto_open = true;
    // The three writes run in order and stop at the first that fails.
    return write_settings(path, s, error) && frontend::write_config_list(path, list_path, error) &&
           frontend::write_config_channel(path, 1, error);
}

}  // namespace zentrio
