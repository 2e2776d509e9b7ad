#pragma once
// The "Echoes" view without its chart: how the page is set up for a
// standard (echo bars for DVB-T/T2, the equalizer line for the others) and
// what one echo or equalizer read draws, with the cells of the echo grid.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/driver_interface/front_end_status.h"

namespace zentrio::frontend {

// Names of the six echoes, in the order the demodulator reports them.
inline constexpr std::array<std::string_view, kEchoCount> kEchoNames = {"Max",  "First", "Last",
                                                                        "Max2", "Max3",  "Max4"};

struct ChartAxis {
    std::string title;
    double min = 0, max = 0;
    double increment = 0;
    bool automatic = false;
    bool labels = true;
    bool ticks = true;
};

struct EchoPageSetup {
    std::string caption;  // "Echoes" or "Equalizer"
    bool equalizer = false;
    bool colour_line = false;  // the zero line of the equalizer
    bool bars = false;         // echo bars shown
    bool line = false;         // equalizer line shown
    ChartAxis left, bottom;
};

EchoPageSetup set_up_echo_page(int standard);

// What the driver's echo or equalizer read left: `count` is 1 for a valid
// echo profile, the tap count for the equalizer, 0 when the read gave
// nothing; a negative `status` means the receiver offers no such read.
struct EchoBuffer {
    int status = 0;
    int count = 0;
    bool equalizer = false;
    EchoProfile echoes;
    EqualizerProfile taps;
};

struct ChartPoint {
    double x = 0, y = 0;
};

struct EchoCell {
    std::string location;   // µs
    std::string amplitude;  // %
};

struct EchoDrawing {
    bool equalizer = false;
    bool available = true;                   // false: the receiver offers no such read
    std::vector<ChartPoint> bars;            // echoes: fixed points first, then one bar per echo
    std::vector<ChartPoint> line;            // equalizer taps
    std::array<EchoCell, kEchoCount> cells;  // empty cells are cleared
};

EchoDrawing draw_echoes(int standard, const EchoBuffer& buffer);

}  // namespace zentrio::frontend
