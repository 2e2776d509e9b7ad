#pragma once
// The user's Documents and Videos folders; empty when there is none.
#include <string>

namespace zentrio {

std::string documents_folder();
// With a trailing '/' (for building file names).
std::string documents_folder_with_delimiter();
std::string videos_folder();

}  // namespace zentrio
