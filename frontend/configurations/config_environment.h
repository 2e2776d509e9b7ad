#pragma once
// What the configuration window needs from the rest of the program, handed
// in by whoever opens it: the driver, the receiver's state, the settings
// keys it reads and writes, the main window's values, and the dialogs.
#include <functional>
#include <optional>
#include <string>

#include "frontend/driver_interface/front_end_driver.h"
#include "frontend/driver_interface/front_end_status.h"

namespace zentrio::frontend {

class LockDialog;

struct ConfigReceiver {
    int usb_status = -1;       // result of the last open, 0 success
    int frontend_status = -1;  // result of the front-end start, 0 success
    // Opens the receiver again; returns the new usb_status.
    std::function<int()> reopen;
    std::function<std::string()> device_description;
    // The board serial number (nine characters); empty when the read fails.
    std::function<std::optional<std::string>()> read_board_serial;
    // The RF path line for a locked standard.
    std::function<void(int standard)> set_rf_path;
};

struct ConfigSettings {
    bool file_exists = false;  // the settings file exists
    std::string last;          // [Configuration] Last
    int channel = -1;          // [Configuration] Channel, 1-based
    int auto_open = 0;         // [General] Auto_Open
    std::string user_folder;   // ends with a path delimiter
    // Last = path and Channel = -1, written.
    std::function<void(const std::string& path)> remember_list;
    // Channel = value, written.
    std::function<void(int channel)> remember_channel;
};

struct ConfigMainWindow {
    bool first_configuration = true;
    int last_configuration_index = -1;
    // Driver standard code of the last started acquisition, -1 none.
    int last_acquisition_standard = -1;
    std::string version_text;
    std::string work_dir;  // Work_Dir: where "Save" starts
    std::function<void(int index)> set_last_configuration_index;
    // The main window's first status-bar panel.
    std::function<void(const std::string&)> show_device_description;
};

struct FileDialogRequest {
    std::string filter;  // "Text (*.ext)|*.ext|..." pairs
    int filter_index = 1;
    std::string initial_dir;
    std::string file_name;
};

// Message boxes, input boxes, file dialogs and the "Enter new
// configuration" dialog. Tests answer them instead of a user.
class ConfigPrompter {
  public:
    virtual ~ConfigPrompter() = default;
    virtual void message(const std::string& text) = 0;
    // Yes/No confirmation; true for Yes.
    virtual bool confirm(const std::string& text) = 0;
    virtual std::optional<std::string> input(const std::string& caption, const std::string& prompt,
                                             const std::string& default_text) = 0;
    virtual std::optional<std::string> open_file(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> save_file(const FileDialogRequest& request) = 0;
    // Shows the dialog modally over `dialog`; true when OK was pressed.
    virtual bool enter_configuration(LockDialog& dialog) = 0;
    virtual void wait_cursor(bool /*on*/) {}
};

struct ConfigEnvironment {
    FrontEndDriver& driver;
    FrontEndStatus& status;  // the shared front-end status record
    ConfigReceiver receiver;
    ConfigSettings settings;
    ConfigMainWindow main;
    std::function<void(int ms)> sleep_ms;
    std::function<void(const std::string&)> trace;  // the driver console
};

}  // namespace zentrio::frontend
