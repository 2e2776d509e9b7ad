#pragma once
// One counter per TR 101 290 indicator, in the order the monitor lists show
// them. Header rows have no counter; their count is the sum of their list.
#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace zentrio {

enum class Etr : uint8_t {
    TsSyncLoss,
    SyncByteError,
    PatError2,
    ContinuityCountError,
    PmtError2,
    PidError,
    TransportError,
    CrcError,
    PcrRepetitionError,
    PcrDiscontinuityError,
    PcrAccuracyError,
    PtsError,
    CatError,
    NitActualError,
    NitOtherError,
    SiRepetitionError,
    UnreferencedPid,
    SdtActualError,
    SdtOtherError,
    EitActualError,
    EitOtherError,
    EitPfError,
    RstError,
    TdtError,
    MipTimingError,
    MipStructureError,
    MipPresenceError,
    MipPointerError,
    MipPeriodicityError,
    MipTsRateError,
    Count
};

inline constexpr size_t kEtrCount = static_cast<size_t>(Etr::Count);

struct EtrList {
    std::string_view header;
    Etr first;
    size_t rows;
};

// The four lists; the "а" of "1.5.а" is Cyrillic, "Miscellanous" is spelt so on screen.
inline constexpr std::array<EtrList, 4> kEtrLists{{
    {"Priority Level 1", Etr::TsSyncLoss, 6},
    {"Priority Level 2", Etr::TransportError, 7},
    {"Priority Level 3", Etr::NitActualError, 11},
    {"Miscellanous", Etr::MipTimingError, 6},
}};

inline constexpr std::array<std::string_view, kEtrCount> kEtrRowText{
    "1.1 TS_sync_loss",
    "1.2 Sync_byte_error",
    "1.3.a PAT_error_2",
    "1.4 Continuity_count_error",
    "1.5.\u0430 PMT_error_2",
    "1.6 PID_error",
    "2.1 Transport_error",
    "2.2 CRC_error",
    "2.3a PCR_repetition_error",
    "2.3b PCR_discontinuity_error",
    "2.4 PCR_accuracy_error",
    "2.5 PTS_error",
    "2.6 CAT_error",
    "3.1.a NIT_actual_error",
    "3.1.b NIT_other_error",
    "3.2 SI_repetition_error",
    "3.4 Unreferenced_PID",
    "3.5.a SDT_actual_error",
    "3.5.b SDT_other_error",
    "3.6.a EIT_actual_error",
    "3.6.b EIT_other_error",
    "3.6.c EIT_PF_error",
    "3.7 RST_error",
    "3.8 TDT_error",
    "MIP_timing_error",
    "MIP_structure_error",
    "MIP_presence_error",
    "MIP_pointer_error",
    "MIP_periodicity_error",
    "MIP_ts_rate_error",
};

inline constexpr std::string_view etr_row_text(Etr e) {
    return kEtrRowText[static_cast<size_t>(e)];
}

// 64-bit: a counter fed by every packet of a damaged PID (a scrambled PID
// without CAT, say) would pass 2^31 within a day of a 24/7 watch.
class EtrCounters {
  public:
    void increment(Etr e) { c_[idx(e)].fetch_add(1, std::memory_order_relaxed); }
    int64_t get(Etr e) const { return c_[idx(e)].load(std::memory_order_relaxed); }
    void reset() {
        for (auto& c : c_) c.store(0, std::memory_order_relaxed);
    }
    int64_t list_sum(const EtrList& l) const {
        int64_t s = 0;
        for (size_t i = 0; i < l.rows; ++i)
            s += c_[idx(l.first) + i].load(std::memory_order_relaxed);
        return s;
    }

  private:
    static constexpr size_t idx(Etr e) { return static_cast<size_t>(e); }
    std::array<std::atomic<int64_t>, kEtrCount> c_{};
};

}  // namespace zentrio
