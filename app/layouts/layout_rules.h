#pragma once
// The seven window layouts of the "Layouts" menu as data, and the rules
// that follow from them: sizes at 96 DPI, scaled to the screen's DPI, and
// when the RF boxes switch between their compact and normal forms.
#include <array>

namespace zentrio {

struct LayoutSpec {
    const char* caption;      // the menu item
    const char* name;         // its object name
    int width, height;        // the window; 0: the screen's work area, maximised
    int left_t2, left_other;  // left panel width (DVB-T2 / other standards)
    int splitter_min;
    int pcr_font;
    bool compact;                             // RF boxes
    int page_control_t2, page_control_other;  // page-control height rule (see below)
};

inline constexpr int kLayoutCount = 7;
// A page-control height of 0 means "60 + the PLP Info box" (large layouts
// with DVB-T2), the rest as the number given plus the indicators' height.
inline constexpr std::array<LayoutSpec, kLayoutCount> kLayouts{{
    {"1280 x 768", "L1280x768", 1280, 768, 300, 270, 150, 7, true, 45, 40},
    {"1280 x 960", "L1280x960", 1280, 960, 300, 270, 150, 7, false, 50, 50},
    {"1280 x 1024", "L1280x1024", 1280, 1024, 300, 270, 150, 7, false, 50, 50},
    {"1360 x 768", "L1360x768", 1360, 768, 350, 330, 150, 8, true, 45, 45},
    {"1600 x 900", "L1600x900", 1600, 900, 300, 300, 200, 8, true, 0, 50},
    {"1600 x 1024", "L1600x1024", 1600, 1024, 300, 300, 200, 8, false, 0, 50},
    {"1920 x 1080", "L1920x1080", 0, 0, 350, 350, 200, 8, false, 0, 50},
}};
inline constexpr int kFullScreenLayout = 6;
// The large layouts add this to the PLP Info box for DVB-T2.
inline constexpr int kLargeT2PageControl = 60;
// Category-panel header heights.
inline constexpr int kSmallHeader = 20, kLargeHeader = 24;

// 0 to 3: the RF views go to the "RF T2" tab for DVB-T2.
constexpr bool small_layout(int index) {
    return index >= 0 && index <= 3;
}

// A 96 DPI value at `dpi`, rounded as an integer multiply-divide rounds.
constexpr int scaled(int value, int dpi) {
    const long long p = static_cast<long long>(value) * dpi;
    return static_cast<int>(p >= 0 ? (p + 48) / 96 : -((-p + 48) / 96));
}

// How the RF page is arranged for a window of this size (logical pixels)
// on a screen of `dpi`: compact boxes below 960 (96 DPI) of height, the
// RF views in the "RF T2" tab (DVB-T2) below 1600 of width. For the seven
// layouts this gives their table's forms: compact for 0, 3 and 4, the
// small arrangement for 0 to 3; any other size gets what fits it.
struct RfArrangement {
    bool compact = false;
    bool small = false;
    bool operator==(const RfArrangement&) const = default;
};
RfArrangement rf_arrangement(int window_width, int window_height, int dpi);
inline constexpr int kCompactBelowHeight = 960;
inline constexpr int kSmallBelowWidth = 1600;

// The lists panel under the pages keeps the height it was given (a drag,
// a layout) while the window is resized, but a short window leaves the
// pages the larger part: the lists then give up height first, down to
// their own least height.
inline constexpr int kListsShareNum = 1, kListsShareDen = 3;
int lists_panel_height(int wanted, int total, int least);

}  // namespace zentrio
