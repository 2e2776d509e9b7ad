#pragma once
// The diagnostic log written once at exit: one line per entry, CR LF line
// ends, UTF-8, replacing any earlier file.
#include <string>
#include <vector>

namespace zentrio {

inline constexpr const char* kProductWord = "Zentrio";

// user folder + "Zentrio.log"; the folder ends in a delimiter.
std::string log_file_path(const std::string& user_folder);
bool write_log_file(const std::string& path, const std::vector<std::string>& lines,
                    std::string* error = nullptr);

}  // namespace zentrio
