#pragma once
// The band scan without its window: the parameters a standard asks for
// and their defaults, the checks of what the user typed, the seek over the
// range with the driver's channel seek, and the seven texts of each
// channel found, the same a configuration entry holds.
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/worker_thread.h"
#include "frontend/configurations/configuration_list.h"
#include "frontend/driver_interface/front_end_driver.h"

namespace zentrio::frontend {

inline constexpr std::string_view kIncorrectRange = "Error! Incorrect range.";
inline constexpr std::string_view kIncorrectStep = "Error! Incorrect step.";
inline constexpr std::array<std::string_view, 3> kT2LockModes = {"Any", "T2-Base", "T2-Lite"};
inline constexpr std::array<std::string_view, 2> kScanPolarisations = {"Horizontal", "Vertical"};
inline constexpr std::array<std::string_view, 2> kScanBands = {"Low", "High"};

// What the window shows for a standard (index into kStandardChoices).
struct ScanForm {
    std::string start_label, stop_label;
    std::string start, stop;                   // defaults
    std::vector<std::string_view> bandwidths;  // empty: no bandwidth combo
    int bandwidth_index = 0;
    bool step = false;  // "Step (MHz)" shown
    bool symbol_rates = false;
    std::string symbol_rate_min, symbol_rate_max;
    bool lock_mode = false;              // DVB-T2
    bool polarisation_and_band = false;  // satellite
};
ScanForm scan_form(int standard_index);

// The texts of the window when "Start BandScan" is pressed.
struct ScanFields {
    int standard_index = 0;
    std::string range_start, range_stop;
    int bandwidth_index = 0;
    std::string step = "8";
    std::string symbol_rate_min, symbol_rate_max;
    int lock_mode_index = 0;
    int polarisation_index = 0;  // 0 Horizontal, 1 Vertical
    int band_index = 0;          // 0 Low, 1 High
};

struct ScanSetup {
    int standard = 0;
    SeekRange range;
    int t2_lock_mode = 0;
    int polarisation = 0, band = 0;
    int progress_min = 0, progress_max = 0;
    bool symbol_rate_column = false;  // column 3 captioned "Symbol rate", else "Bandwidth"
};

// Nullopt with the message to show when a field is wrong.
std::optional<ScanSetup> scan_setup(const ScanFields& fields, std::string* error);

// "Channel seek 474.00 MHz" for a step (its frequency in the seek's unit).
std::string seek_label(int standard, int frequency);
int progress_position(const ScanSetup& setup, int frequency);
// The line under the list when the scan is over.
std::string scan_result_text(int found, bool aborted);

// One channel found: its number and the seven texts of a configuration
// entry (Standard, Frequency, B_S, RSSI, SSI, SQI, Flags).
struct ScanRow {
    int number = 0;
    std::array<std::string, ConfigEntry::FieldCount> sub;
};
ScanRow scan_row(int number, int scan_standard, const SeekEntry& entry,
                 const FrontEndStatus& status);

struct ScanEvents {
    std::function<void(int frequency)> step;  // a new step of the range
    std::function<void(const ScanRow& row)> found;
};
struct ScanOutcome {
    bool refused = false;  // the seek could not start
    bool aborted = false;
    int found = 0;
    std::vector<SeekEntry> channels;  // the channel table
};

// The scan itself: the front end switched and set up for the standard,
// then one seek step after the other until the range ends or `abort`.
ScanOutcome run_band_scan(FrontEndDriver& driver, const ScanSetup& setup, const ScanEvents& events,
                          const std::atomic<bool>& abort);

// Hands a call to the main thread, to run there later.
using PostToMain = std::function<void(std::function<void()>)>;

// The scan on its own thread, so that the window keeps answering. Its
// events are posted to the main thread and never waited for, so the window
// may wait for the thread (an abort ends it within one step of the seek).
class ScanThread final : public WorkerThread {
  public:
    ScanThread(FrontEndDriver& driver, ScanSetup setup, PostToMain post, ScanEvents events,
               std::function<void(const ScanOutcome&)> done);
    ~ScanThread() override;
    // Ends the seek at its next step.
    void abort();

  protected:
    void execute() override;

  private:
    FrontEndDriver& driver_;
    ScanSetup setup_;
    PostToMain post_;
    ScanEvents events_;
    std::function<void(const ScanOutcome&)> done_;
    std::atomic<bool> abort_{false};
};

}  // namespace zentrio::frontend
