/*
 * Computes the RF page's arrangement from the window size against DPI-scaled thresholds. It also
 * sets the lists panel height: the wanted height capped at a third of the total, raised to its
 * least, and kept within the total.
 */
#include "app/layouts/layout_rules.h"

#include <algorithm>

namespace zentrio {

RfArrangement rf_arrangement(int window_width, int window_height, int dpi) {
    return {window_height < scaled(kCompactBelowHeight, dpi),
            window_width < scaled(kSmallBelowWidth, dpi)};
}

int lists_panel_height(int wanted, int total, int least) {
    if (total <= 0) return 0;
    const int share =
        static_cast<int>(static_cast<long long>(total) * kListsShareNum / kListsShareDen);
    return std::clamp(std::max(std::min(wanted, share), least), 0, total);
}

}  // namespace zentrio
