#include "app/layouts/layout_rules.h"

namespace zentrio {

RfArrangement rf_arrangement(int window_width, int window_height, int dpi) {
    return {window_height < scaled(kCompactBelowHeight, dpi),
            window_width < scaled(kSmallBelowWidth, dpi)};
}

}  // namespace zentrio
