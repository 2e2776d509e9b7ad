/*
 * Writes and removes the application's desktop entry in the autostart folder, kept through IniFile
 * under the "Desktop Entry" group. autostart_name and autostart_file derive the file from the
 * title, and read_autostart_command reads its Exec value. update_run_key uses that value to decide
 * whether to create or delete the file, with autostart_command building the quoted Exec value.
 */
#include "app/settings/autostart.h"

#include <filesystem>
#include <system_error>

#include "core/ini_file.h"

namespace zentrio {

namespace {

constexpr const char* kEntry = "Desktop Entry";

// Strips spaces and tabs only; an all-blank string gives an empty one.
std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string autostart_name(const std::string& title) {
    const size_t dash = title.find('-');
    // Keeps everything before the first '-', trailing space included: "A - B" gives "A ", which
    // autostart_file trims.
    return dash == std::string::npos ? std::string() : title.substr(0, dash);
}

std::string autostart_file(const std::string& autostart_dir, const std::string& name) {
    std::string dir = autostart_dir;
    // Adds a '/' only when missing, so "/x" and "/x/" give the same file.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + trimmed(name) + ".desktop";
}

std::string read_autostart_command(const std::string& autostart_dir, const std::string& name) {
    IniFile ini;
    if (!ini.load(autostart_file(autostart_dir, name))) return {};
    return ini.read_string(kEntry, "Exec");
}

// For example, the path /opt/a$b becomes /opt/a\$b after the first pass and "/opt/a\\$b" as the
// value, while /x%y becomes "/x%%y".
std::string autostart_command(const std::string& exe_path) {
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; the
    // value itself then escapes each backslash once more, and '%' starts a
    // field code unless doubled.
    std::string arg;
    for (char c : trimmed(exe_path)) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
        arg += c;
    }
    std::string value = "\"";
    for (char c : arg) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else if (c == '\n' || c == '\r')
            continue;
        else
            value += c;
    }
    return value + "\"";
}

bool update_run_key(const std::string& title, const std::string& exe_path, bool enable,
                    const std::string& autostart_dir) {
    const std::string name = autostart_name(title);
    // A title without '-' or with only blanks before it, or an empty folder, changes nothing and
    // counts as success.
    if (name.empty() || trimmed(name).empty() || autostart_dir.empty()) return true;
    const std::string file = autostart_file(autostart_dir, name);
    const std::string current = read_autostart_command(autostart_dir, name);
    std::error_code ec;
    // Removal happens only when an entry exists; if remove deletes nothing or sets ec, false is
    // returned.
    if (!current.empty() && !enable) return std::filesystem::remove(file, ec) && !ec;
    if (current.empty() && enable) {
        // A failure here is not checked; save then reports whether the file was written.
        std::filesystem::create_directories(autostart_dir, ec);
        IniFile ini(IniFile::Encoding::Utf8);
        ini.set_line_end(IniFile::LineEnd::Lf);
        ini.write_string(kEntry, "Type", "Application");
        ini.write_string(kEntry, "Name", name);
        ini.write_string(kEntry, "Exec", autostart_command(exe_path));
        ini.write_string(kEntry, "X-GNOME-Autostart-enabled", "true");
        return ini.save(file);
    }
    // Nothing to do when an entry exists and is enabled, or is absent and disabled.
    return true;
}

}  // namespace zentrio
