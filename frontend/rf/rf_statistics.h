#pragma once
// Minimum, average and maximum of six RF quality values over a run, for
// the report. The first ten refreshes only seed the values (the front end
// settles); from the eleventh on the extremes follow and the sum builds
// up, so the average is sum / (refreshes - 10).
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zentrio::frontend {

enum class RfQuantity : size_t { Mer, CN, Rssi, Ber, Per, Cber };
inline constexpr size_t kRfQuantities = 6;
// Names and units as the report's table heads them.
inline constexpr std::array<std::string_view, kRfQuantities> kRfQuantityNames = {
    "MER", "C/N", "RSSI", "BER", "PER", "CBER"};
inline constexpr std::array<std::string_view, kRfQuantities> kRfQuantityUnits = {
    "dB", "dB", "dB\xC2\xB5V", "-", "-", "-"};
inline constexpr int kSeedRefreshes = 10;

struct RfStatistic {
    double min = 0, sum = 0, max = 0;
    int count = 0;  // refreshes that had this value
    bool available() const { return count > 0; }
    double average() const { return count > kSeedRefreshes ? sum / (count - kSeedRefreshes) : sum; }
};

class RfStatistics {
  public:
    // One refresh; a value the front end could not give is left out.
    void add(const std::array<std::optional<double>, kRfQuantities>& values);
    void clear();
    const RfStatistic& operator[](RfQuantity q) const { return stats_[size_t(q)]; }
    int rf_update_count() const { return rf_update_count_; }

  private:
    std::array<RfStatistic, kRfQuantities> stats_{};
    int rf_update_count_ = 0;
};

}  // namespace zentrio::frontend
