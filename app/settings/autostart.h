#pragma once
// The autostart entry: a desktop entry in $XDG_CONFIG_HOME/autostart whose
// name is the application title before its first "-" ("Zentrio ") and
// whose command is the quoted executable path.
#include <string>

namespace zentrio {

// "Zentrio " for "Zentrio - KIRO"; empty when the title has no "-".
std::string autostart_name(const std::string& title);
// The entry's file: the name without surrounding blanks + ".desktop".
std::string autostart_file(const std::string& autostart_dir, const std::string& name);
// The command of an existing entry; empty when there is none.
std::string read_autostart_command(const std::string& autostart_dir, const std::string& name);
// A double quote, the trimmed path, a double quote, with the characters a
// desktop entry's quoting reserves escaped, so no path can change the
// command that runs.
std::string autostart_command(const std::string& exe_path);

// Creates the entry when enabled and none exists, deletes it when disabled
// and one exists; an existing entry pointing elsewhere is left alone.
// Returns false when the folder or file could not be changed.
bool update_run_key(const std::string& title, const std::string& exe_path, bool enable,
                    const std::string& autostart_dir);

}  // namespace zentrio
