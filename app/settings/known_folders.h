#pragma once
// The user's Documents and Videos folders (empty when there is none), and
// the XDG base folders for configuration and state.
#include <string>

namespace zentrio {

// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
std::string config_home();
// $XDG_STATE_HOME, or ~/.local/state when it is unset or not absolute.
std::string state_home();

std::string documents_folder();
// With a trailing '/' (for building file names).
std::string documents_folder_with_delimiter();
std::string videos_folder();

}  // namespace zentrio
