#pragma once
// The configuration window's behaviour without widgets: the list, the
// selection, the commands, the status fields and what PLAY gets out of it.
// A view shows this state after every command and forwards its events.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/configurations/config_environment.h"
#include "frontend/configurations/configuration_list.h"
#include "frontend/configurations/tuning.h"

namespace zentrio::frontend {

enum class FieldColour { Default, LightRed, Green, Yellow };
// 0xRRGGBB of a status field's background; 0 for Default.
uint32_t field_colour_rgb(FieldColour colour);

struct StatusField {
    std::string text;
    FieldColour colour = FieldColour::Default;
};

inline constexpr std::string_view kProductWord = "Zentrio";
inline constexpr std::string_view kListFilter = "INI files (*.ini)|*.ini|All files (*.*)|*.*";
inline constexpr std::string_view kSaveFilter = "INI files (*.ini)|*.ini";
inline constexpr std::string_view kSaveChangesQuestion = "Save changes to configuration list?";

// The hidden "Packets" and "Priority" boxes of PLAY. "Auto" (0 packets)
// lets the reader size transfers by the stream's rate; a number is kept.
inline constexpr std::string_view kAutoPackets = "Auto";
inline constexpr std::string_view kPacketChoices[] = {kAutoPackets, "64",   "128", "192", "256",
                                                      "320",        "384",  "448", "512", "1024",
                                                      "2048",       "4096", "8192"};
inline constexpr std::string_view kPriorityChoices[] = {"Normal", "Higher", "Highest",
                                                        "TimeCritical"};

class ConfigWindow {
  public:
    // Reads the settings, loads the list and checks the receiver.
    ConfigWindow(ConfigEnvironment& env, ConfigPrompter& prompter);

    // Commands, named after the window's events.
    void form_show();
    void select(int index);  // -1: no selection
    void play();
    void add();
    void edit();
    void remove_selected();
    void clear();
    void open();
    void save();
    void timer_tick();
    // "BandScan" accepted: each row found becomes an entry "Channel <n>".
    void add_scanned(const std::vector<std::array<std::string, ConfigEntry::FieldCount>>& rows);
    // Before the window closes, whatever closes it.
    void close_query();
    // The main window's active configuration, shown when the front end is
    // still locked to it: selected, and its standard and frequency as the
    // RF source.
    void show_active_configuration(int index);

    // The list and its selection.
    const std::vector<ConfigEntry>& entries() const { return list_.entries; }
    int selected() const { return selected_; }
    // Changes when the list's content changes, so views rebuild only then.
    uint64_t list_generation() const { return list_generation_; }
    // Where the selection should be scrolled into view, -1 none.
    int ensure_visible() const { return ensure_visible_; }

    // Labels and fields.
    const std::string& list_path() const { return list_path_; }  // the status bar
    std::string version_label() const;
    const std::string& serial_label() const { return serial_label_; }
    const std::string& device_name_label() const { return device_name_label_; }
    const StatusField& device_status() const { return device_status_; }
    const StatusField& usb_status() const { return usb_status_; }
    const std::string& rf_source() const { return rf_source_; }

    // What can be pressed.
    bool add_enabled() const { return add_enabled_; }
    bool edit_enabled() const { return selected_ >= 0; }
    bool delete_enabled() const { return selected_ >= 0; }
    bool clear_enabled() const { return !list_.entries.empty(); }
    bool play_enabled() const;  // "PLAY selected configuration"
    bool popup_play_enabled() const { return selected_ >= 0 && !list_.entries.empty(); }

    // The blinking PLAY button: running with a selection; the phase picks
    // one of its two looks.
    bool timer_running() const { return selected_ >= 0; }
    bool blink_phase() const { return blink_phase_; }

    // Flags of the window.
    bool modified() const { return modified_; }
    bool device_error() const { return device_error_; }
    bool busy() const { return busy_; }
    bool auto_open() const { return auto_open_; }
    const TuningRequest& last_tuning() const { return last_tuning_; }

    // Hidden boxes and what a successful PLAY hands on.
    int packets_index() const { return packets_index_; }
    // A choice made in the "Packets" box; kept until the window shows again.
    void set_packets_index(int index);
    int priority_index() const { return priority_index_; }
    int packets_per_transfer() const { return packets_per_transfer_; }
    // PLAY succeeded: the window closes with OK.
    bool accepted() const { return accepted_; }

  private:
    void load_list(const std::string& path);
    bool write_list(const std::string& path);
    void save_as();
    bool tune_selected();
    void set_device_status(std::string text, FieldColour colour);
    void touch_list();

    ConfigEnvironment& env_;
    ConfigPrompter& prompter_;
    ConfigurationList list_;
    int selected_ = -1;
    uint64_t list_generation_ = 0;
    int ensure_visible_ = -1;

    std::string list_path_;
    int remembered_entry_ = -1;
    bool auto_open_ = false;
    bool modified_ = false;
    bool device_error_ = false;
    bool busy_ = false;
    TuningRequest last_tuning_;

    std::string serial_label_ = "Serial Number";
    std::string device_name_label_ = "Device Name";
    StatusField device_status_;
    StatusField usb_status_;
    std::string rf_source_;

    bool add_enabled_ = true;
    bool blink_phase_ = false;
    int packets_index_ = 4;  // "256" until shown
    int priority_index_ = 0;
    int packets_per_transfer_ = 0;
    bool accepted_ = false;
};

// "Text (*.a)|*.a|All (*.*)|*.*" as text/pattern pairs.
struct FilterPair {
    std::string text;
    std::string pattern;
};
std::vector<FilterPair> split_filter(std::string_view filter);

}  // namespace zentrio::frontend
