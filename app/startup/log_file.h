#pragma once
// The diagnostic log written once at exit: one line per entry, CR LF line
// ends, UTF-8, replacing any earlier file. When the log's ring has let old
// lines go, the file begins with "Log_Dropped=" and their count.
#include <string>

namespace zentrio {

class LogList;

inline constexpr const char* kProductWord = "Zentrio";

// user folder + "Zentrio.log"; the folder ends in a delimiter.
std::string log_file_path(const std::string& user_folder);
bool write_log_file(const std::string& path, const LogList& log, std::string* error = nullptr);

}  // namespace zentrio
