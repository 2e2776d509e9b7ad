/*
 * Holds the configuration window's state and runs its commands against the environment's driver,
 * receiver hooks, settings hooks and prompter, with no widgets of its own. The constructor loads
 * the remembered list and records the receiver's USB and front-end status, and form_show then
 * fills the labels and restores the remembered entry. PLAY, and the timer's one auto-open attempt,
 * tune the selected entry; on a lock with GPIF mode they mark the window accepted with a packet
 * count. List commands set modified_ and bump the list generation so a view rebuilds its rows, and
 * close_query offers to save unsaved changes.
 */
#include "frontend/configurations/config_window.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "frontend/configurations/lock_dialog.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/usb/receiver.h"

namespace zentrio::frontend {
namespace {

constexpr int kTsModeGpif = 3;
constexpr int kSettleMs = 1000;
constexpr int kDefaultPackets = 256;

struct ColourRgb {
    FieldColour colour;
    uint32_t rgb;
};
constexpr ColourRgb kColours[] = {
    {FieldColour::Default, 0x000000},
    {FieldColour::LightRed, 0xFFB0B0},
    {FieldColour::Green, 0x2DC45E},
    {FieldColour::Yellow, 0xFFFF00},
};

// "Error 5" starts with the word while "Lock Error" only contains it: the device field is tested
// with this one, the USB field with contains_error.
bool starts_with_error(const std::string& text) {
    return text.rfind("Error", 0) == 0;
}
bool contains_error(const std::string& text) {
    return text.find("Error") != std::string::npos;
}

// Text that is not found falls back to index 0, "Auto" or "Normal" in the two choice tables.
int index_of_choice(std::span<const std::string_view> choices, std::string_view text) {
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == text) return int(i);
    return 0;
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// A colour missing from the table yields 0, the same as Default.
uint32_t field_colour_rgb(FieldColour colour) {
    for (const auto& c : kColours)
        if (c.colour == colour) return c.rgb;
    return 0;
}

// Splits at every '|' and pairs the parts in order: "A|*.a|B|*.b" gives (A,*.a) and (B,*.b). A
// trailing odd part is dropped, and an empty filter yields one empty part and no pair.
std::vector<FilterPair> split_filter(std::string_view filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= filter.size()) {
        const size_t bar = filter.find('|', start);
        const size_t end = bar == std::string_view::npos ? filter.size() : bar;
        parts.emplace_back(filter.substr(start, end - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    std::vector<FilterPair> out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) out.push_back({parts[i], parts[i + 1]});
    return out;
}

ConfigWindow::ConfigWindow(ConfigEnvironment& env, ConfigPrompter& prompter)
    : env_(env), prompter_(prompter) {
    const ConfigSettings& s = env_.settings;
    if (s.file_exists) {
        list_path_ = s.last;
        remembered_entry_ = s.channel;
        auto_open_ = s.auto_open != 0;
    } else {
        // Without Settings.ini the window falls back to "<user folder>Zentrio.ini" if that file
        // exists; no channel or auto-open is remembered then.
        const std::string fallback = s.user_folder + std::string(kProductWord) + ".ini";
        list_path_ = file_exists(fallback) ? fallback : std::string();
    }
    // Auto-open applies only while the main window reports its first configuration.
    if (!env_.main.first_configuration) auto_open_ = false;
    if (!list_path_.empty()) load_list(list_path_);

    ConfigReceiver& rx = env_.receiver;
    // One reopen attempt when the USB link reported an error; the status it returns decides the
    // field below.
    if (rx.usb_status != 0 && rx.reopen) rx.usb_status = rx.reopen();
    if (rx.frontend_status != 0) {
        device_status_ = {"Error " + std::to_string(rx.frontend_status), FieldColour::LightRed};
        // device_error_ is set only in the constructor, and play refuses to run for as long as it
        // is set.
        device_error_ = true;
    } else {
        device_status_ = {"Initialized", FieldColour::Green};
    }
    if (rx.usb_status != 0) {
        usb_status_ = {"Error " + std::to_string(rx.usb_status), FieldColour::LightRed};
        device_error_ = true;
    } else {
        usb_status_ = {"Communication OK", FieldColour::Green};
        if (env_.main.show_device_description && rx.device_description)
            env_.main.show_device_description(rx.device_description());
    }
}

std::string ConfigWindow::version_label() const {
    return "Software Version: " + env_.main.version_text;
}

void ConfigWindow::form_show() {
    if (env_.receiver.read_board_serial) {
        if (const auto serial = env_.receiver.read_board_serial()) {
            serial_label_ = "Serial Number: " + *serial;
            if (is_product_serial(*serial))
                device_name_label_ = "Device Name: " + std::string(kProductWord);
        }
    }
    // The remembered channel is 1-based, because it is saved as selected_ + 1: 3 selects row 2,
    // while 0 or a number beyond the list selects nothing. A configuration already active in the
    // main window takes precedence.
    if (env_.main.last_configuration_index < 0 && remembered_entry_ >= 0 &&
        list_.entries.size() >= size_t(remembered_entry_))
        select(remembered_entry_ - 1);
    ensure_visible_ = selected_;
    // Each showing resets the hidden boxes to Auto packets and TimeCritical priority.
    packets_index_ = index_of_choice(kPacketChoices, kAutoPackets);
    priority_index_ = index_of_choice(kPriorityChoices, "TimeCritical");
}

void ConfigWindow::set_packets_index(int index) {
    if (index >= 0 && size_t(index) < std::size(kPacketChoices)) packets_index_ = index;
}

void ConfigWindow::select(int index) {
    // An out-of-range index clears the selection; with nothing selected the blink phase is reset,
    // so PLAY shows its first look.
    selected_ = (index >= 0 && size_t(index) < list_.entries.size()) ? index : -1;
    if (selected_ < 0) blink_phase_ = false;
}

bool ConfigWindow::play_enabled() const {
    return selected_ >= 0 && !busy_ && !starts_with_error(device_status_.text) &&
           !contains_error(usb_status_.text);
}

void ConfigWindow::set_device_status(std::string text, FieldColour colour) {
    device_status_ = {std::move(text), colour};
}

void ConfigWindow::touch_list() {
    ++list_generation_;
}

void ConfigWindow::play() {
    // "Lock Error" and "GPIF Error" do not begin with "Error": those retry.
    if (busy_ || device_error_ || starts_with_error(device_status_.text) ||
        contains_error(usb_status_.text))
        return;
    // busy_ is held through the whole tuning, so a play entered again meanwhile returns at once
    // and play_enabled reads false.
    busy_ = true;
    if (tune_selected()) {
        env_.driver.read_status(env_.status);
        // If ts_mode does not return GPIF mode, the window is not accepted and stays open showing
        // "GPIF Error".
        if (env_.driver.ts_mode(kTsModeGpif) == kTsModeGpif) {
            const std::string_view packets = kPacketChoices[size_t(packets_index_)];
            int value = 0;
            const auto [end, ec] =
                std::from_chars(packets.data(), packets.data() + packets.size(), value);
            // "Auto" gives 0 and "512" gives 512; a choice that does not parse completely falls
            // back to 256. Auto is compared first because from_chars fails on it.
            if (packets == kAutoPackets)
                packets_per_transfer_ = 0;
            else
                packets_per_transfer_ =
                    (ec == std::errc() && end == packets.data() + packets.size()) ? value
                                                                                  : kDefaultPackets;
            accepted_ = true;
        } else {
            set_device_status("GPIF Error", FieldColour::LightRed);
        }
        // The RF path is set after every lock, whether GPIF mode was accepted or not.
        if (env_.receiver.set_rf_path) env_.receiver.set_rf_path(env_.status.standard);
    }
    busy_ = false;
}

bool ConfigWindow::tune_selected() {
    if (selected_ < 0) return false;
    prompter_.wait_cursor(true);
    const ConfigEntry& entry = list_.entries[size_t(selected_)];
    TuningRequest request;  // standard -1: the tuning fails
    // Only an entry whose standard text is known gets parsed; any other entry sends the default
    // request to tune.
    if (standard_code(entry.sub[ConfigEntry::Standard]) >= 0) {
        std::string error;
        const auto parsed = request_from_entry(entry, &error);
        if (!parsed) {
            prompter_.wait_cursor(false);
            prompter_.message(error);
            return false;
        }
        request = *parsed;
        // What this tuning sets; the rest stays for the next "Add" preset.
        last_tuning_.standard = request.standard;
        last_tuning_.frequency = request.frequency;
        last_tuning_.stream = 0;
        last_tuning_.t2_lock_mode = 0;
        if (is_terrestrial(request.standard) || is_satellite(request.standard))
            last_tuning_.bandwidth = request.bandwidth;
        if (!is_terrestrial(request.standard)) last_tuning_.symbol_rate = request.symbol_rate;
        if (request.standard == standard::kDvbC) last_tuning_.constellation = request.constellation;
        if (is_satellite(request.standard)) {
            last_tuning_.polarisation = request.polarisation;
            last_tuning_.band = request.band;
        }
        // Between satellite and the other inputs the front end starts over.
        if (is_satellite(request.standard) != is_satellite(env_.main.last_acquisition_standard)) {
            env_.driver.switch_to_standard(env_.driver.current_standard(), true);
            if (env_.sleep_ms) env_.sleep_ms(kSettleMs);
            env_.driver.read_status(env_.status);
        }
    }
    // A failed lock leaves a yellow "Lock Error". A lock records the entry as the main window's
    // last configuration and remembers its 1-based number.
    const bool locked = tune(env_.driver, request, env_.status, {env_.sleep_ms, env_.trace});
    if (!locked) {
        set_device_status("Lock Error", FieldColour::Yellow);
    } else {
        set_device_status("Locked", FieldColour::Green);
        rf_source_ = entry.sub[ConfigEntry::Standard] + ", " + entry.sub[ConfigEntry::Frequency];
        if (env_.main.set_last_configuration_index)
            env_.main.set_last_configuration_index(selected_);
        if (env_.settings.remember_channel) env_.settings.remember_channel(selected_ + 1);
    }
    prompter_.wait_cursor(false);
    return locked;
}

void ConfigWindow::add() {
    add_enabled_ = false;
    // The dialog is built with the current entry count, and it is preset from the previous tuning
    // only when that tuning set a bandwidth.
    LockDialog dialog(list_.entries.size());
    if (last_tuning_.bandwidth > 0) dialog.preset_from(last_tuning_);
    if (prompter_.enter_configuration(dialog)) {
        const LockDialogResult chosen = dialog.result(last_tuning_);
        last_tuning_ = chosen.request;
        const int sd = last_tuning_.standard;
        // For DVB-T2, PLP -1 is sent, and for terrestrial standards the auto-detect choice is
        // sent, before the lock attempt.
        if (sd == standard::kDvbT2) env_.driver.select_plp(-1);
        if (is_terrestrial(sd)) env_.driver.ter_auto_detect(chosen.auto_detect ? 1 : 0);
        prompter_.wait_cursor(true);
        const bool locked =
            tune(env_.driver, last_tuning_, env_.status, {env_.sleep_ms, env_.trace});
        prompter_.wait_cursor(false);
        if (!locked) {
            prompter_.message("Lock Error");
        } else {
            set_device_status("Locked", FieldColour::Green);
            rf_source_ = std::string(standard_choice_text(sd)) + ", " +
                         frequency_text(sd, last_tuning_.frequency);
            // Only a locked tuning can be saved. Cancelling the name prompt discards the entry,
            // but last_tuning_ keeps its values for the next Add.
            if (const auto name = prompter_.input("Save as configuration...",
                                                  "Enter channel name:", dialog.description)) {
                modified_ = true;
                list_.entries.push_back(entry_from_tuning(*name, last_tuning_, env_.status));
                touch_list();
            }
        }
    }
    add_enabled_ = true;
}

void ConfigWindow::add_scanned(
    const std::vector<std::array<std::string, ConfigEntry::FieldCount>>& rows) {
    if (rows.empty()) return;
    for (const auto& sub : rows) {
        ConfigEntry e;
        // Captions count on from the list: with 4 entries, two rows become "Channel 5" and
        // "Channel 6".
        e.caption = "Channel " + std::to_string(list_.entries.size() + 1);
        e.sub = sub;
        list_.entries.push_back(std::move(e));
    }
    modified_ = true;
    touch_list();
}

void ConfigWindow::edit() {
    if (selected_ < 0) return;
    ConfigEntry& entry = list_.entries[size_t(selected_)];
    if (const auto caption =
            prompter_.input("Edit configuration...", "Enter channel description:", entry.caption)) {
        entry.caption = *caption;
        modified_ = true;
        touch_list();
    }
}

void ConfigWindow::remove_selected() {
    if (selected_ < 0) return;
    // Deleting clears the selection, which also stops the PLAY blink timer.
    list_.entries.erase(list_.entries.begin() + selected_);
    select(-1);
    modified_ = true;
    touch_list();
}

void ConfigWindow::clear() {
    list_.entries.clear();
    select(-1);
    // Clearing forgets the list's path too, so the next save asks for a file.
    list_path_.clear();
    modified_ = true;
    touch_list();
}

void ConfigWindow::load_list(const std::string& path) {
    ConfigurationList loaded;
    std::string error;
    if (!loaded.load(path, &error)) {
        prompter_.message(error);
        return;
    }
    // A file without entries leaves the current list, selection and generation untouched.
    if (loaded.entries.empty()) return;  // no Count: the list stays
    list_ = std::move(loaded);
    select(-1);
    touch_list();
}

bool ConfigWindow::write_list(const std::string& path) {
    std::string error;
    if (list_.save(path, &error)) return true;
    prompter_.message(error);
    return false;
}

void ConfigWindow::open() {
    const std::filesystem::path current(list_path_);
    // The file dialog opens in the current list's folder with its file name preselected.
    const FileDialogRequest request{std::string(kListFilter), 1, current.parent_path().string(),
                                    current.filename().string()};
    const auto chosen = prompter_.open_file(request);
    if (!chosen) return;
    ConfigurationList loaded;
    std::string error;
    if (!loaded.load(*chosen, &error)) {
        prompter_.message(error);
        return;
    }
    if (!loaded.entries.empty()) {
        list_ = std::move(loaded);
        select(-1);
        touch_list();
    }
    // Even when the chosen file had no entries and the old list stayed, the path, the remembered
    // setting and the unmodified state follow the chosen file.
    list_path_ = *chosen;
    if (env_.settings.remember_list) env_.settings.remember_list(list_path_);
    modified_ = false;
}

void ConfigWindow::save() {
    if (list_path_.empty()) {
        save_as();
        return;
    }
    if (write_list(list_path_)) modified_ = false;
}

void ConfigWindow::save_as() {
    const FileDialogRequest request{std::string(kSaveFilter), 1, env_.main.work_dir, ""};
    const auto chosen = prompter_.save_file(request);
    if (!chosen || chosen->empty()) return;
    std::string path = *chosen;
    // "chan" is saved as "chan.ini", while "chan.txt" keeps its own extension.
    if (!std::filesystem::path(path).filename().has_extension()) path += ".ini";
    // After a failed write the prompter has shown the error, and the path and modified flag stay
    // as they were.
    if (!write_list(path)) return;
    list_path_ = path;
    if (env_.settings.remember_list) env_.settings.remember_list(list_path_);
    modified_ = false;
}

void ConfigWindow::timer_tick() {
    if (selected_ < 0) return;
    if (auto_open_) {
        // One attempt: a channel that does not lock must not keep the
        // window tuning every half second while the user works in it.
        auto_open_ = false;
        play();
        // Once accepted, the blink stops toggling and the view closes the window with OK.
        if (accepted_) return;
    }
    blink_phase_ = !blink_phase_;
}

void ConfigWindow::show_active_configuration(int index) {
    if (index < 0 || size_t(index) >= list_.entries.size()) return;
    select(index);
    const ConfigEntry& entry = list_.entries[size_t(index)];
    // Unlike a PLAY lock, this sets no status field and no remembered channel.
    rf_source_ = entry.sub[ConfigEntry::Standard] + ", " + entry.sub[ConfigEntry::Frequency];
}

void ConfigWindow::close_query() {
    if (!modified_) return;
    if (!prompter_.confirm(std::string(kSaveChangesQuestion))) return;
    // A cancelled Save As or a failed write leaves modified_ set, and close_query reports nothing
    // back to its caller.
    if (list_path_.empty()) {
        save_as();
    } else if (write_list(list_path_)) {
        modified_ = false;
    }
}

}  // namespace zentrio::frontend
