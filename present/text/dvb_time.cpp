#include "present/text/dvb_time.h"

namespace zentrio {

namespace {

// Each nibble counts as a decimal digit, even when it is above 9.
unsigned BcdValue(uint32_t byte) {
    return ((byte >> 4) & 0x0F) * 10 + (byte & 0x0F);
}

}  // namespace

UtcTime DecodeUtcTime(uint16_t mjd, uint32_t bcd_time) {
    // Exact civil-from-days arithmetic. It gives the dates of the EN 300 468
    // Annex C formulas wherever those hold (1900-03-01 on) and stays a real
    // calendar date for the 16-bit MJDs before that, where the formulas'
    // month and day run out of range. MJD 0 is 1858-11-17; the shift puts day
    // zero on 0000-03-01 so leap days fall at the end of a year.
    const int64_t days = static_cast<int64_t>(mjd) + 678881;  // days since 0000-03-01
    const int64_t era = days / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
    const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    const int64_t year = era * 400 + year_of_era + (month <= 2 ? 1 : 0);

    UtcTime t{};
    t.year = static_cast<unsigned>(year);
    t.month = static_cast<unsigned>(month);
    t.day = static_cast<unsigned>(day);
    t.hour = BcdValue(bcd_time >> 16);
    t.minute = BcdValue(bcd_time >> 8);
    t.second = BcdValue(bcd_time);
    return t;
}

std::string BcdDigits(uint8_t byte) {
    return {static_cast<char>('0' + (byte >> 4)), static_cast<char>('0' + (byte & 0x0F))};
}

}  // namespace zentrio
