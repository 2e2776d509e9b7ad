#pragma once
// Turning configurations into tuning requests and back, and the tuning
// sequence itself over the front-end driver.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/configurations/configuration_list.h"
#include "frontend/driver_interface/front_end_codes.h"
#include "frontend/driver_interface/front_end_driver.h"

namespace zentrio::frontend {

struct TuningRequest {
    int standard = -1;  // driver code
    int frequency = 0;  // Hz; kHz for DVB-S/S2
    int bandwidth = 0;  // Hz
    int stream = 0;
    int symbol_rate = 0;
    int constellation = 0;  // DVB-C: 100 automatic, 0..4 QAM16..QAM256
    int t2_lock_mode = 0;
    int polarisation = 0;  // 1 vertical
    int band = 0;          // 1 high
};

// The standard combo of the configuration windows: index -> text, driver code.
struct StandardChoice {
    std::string_view text;
    int code;
};
inline constexpr StandardChoice kStandardChoices[] = {
    {"DVB-T", 0}, {"DVB-T2", 5}, {"DVB-C", 1}, {"DVB-S", 2}, {"DVB-S2", 3}};

// Driver code of a Standard text (exact match), -1 when none.
int standard_code(std::string_view text);
std::string_view standard_choice_text(int code);

// A stored entry as a request. Texts that are not numbers give an error
// message naming the text.
std::optional<TuningRequest> request_from_entry(const ConfigEntry& entry, std::string* error);

// The entry "Add" stores for a tuned channel.
ConfigEntry entry_from_tuning(const std::string& caption, const TuningRequest& tuned,
                              const FrontEndStatus& status);

// "%8.3f MHz" of a request's frequency (kHz / 1000 for satellite), untrimmed.
std::string frequency_text(int standard, int frequency);

struct TuneHooks {
    std::function<void(int ms)> sleep_ms;           // waits (1000 ms after lock)
    std::function<void(const std::string&)> trace;  // handshake lines
};

// The tuning sequence; true when the carrier locked. `status` is read once
// after the lock. On a failure `reason` (when given) says what the driver
// answered.
bool tune(FrontEndDriver& driver, const TuningRequest& request, FrontEndStatus& status,
          const TuneHooks& hooks, std::string* reason = nullptr);

// What a user reads for a failed lock: "Lock Error at 498.000 MHz: <reason>".
std::string lock_error_text(int standard, int frequency, const std::string& reason);

}  // namespace zentrio::frontend
