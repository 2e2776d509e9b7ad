#pragma once
// What the RF thread read for one refresh of the RF displays: the status
// record and the reads the displays add to it (MER, CBER, FEF, the PLPs).
// Each read keeps its result code: negative when it failed or the
// receiver offers no such read, which the displays then show as such.
#include <vector>

#include "frontend/driver_interface/front_end_status.h"

namespace zentrio::frontend {

struct PlpRead {
    int status = -1;
    PlpInfo info;
};

struct RfReads {
    FrontEndStatus status;
    int mer_status = -1;
    double mer_db = 0;
    int cber_status = -1;
    int cber_mantissa = 0, cber_exponent = 0;
    int fef_status = -1;
    T2FefInfo fef;
    std::vector<PlpRead> plps;  // DVB-T2: one per PLP index
};

// The polarisation and band of the last tuning request: the front end
// does not report them back.
struct TunedLnb {
    int polarisation = 0;  // 1 vertical
    int band = 0;          // 1 high
};

}  // namespace zentrio::frontend
