// Dispatch: the icon square inside the caller's rectangle, the canvas, and the groups in turn.
#include <cmath>

#include "ecomp/icons.hpp"

namespace ecomp::icons {

bool paint_icon(IconId id, gui_core::Painter& painter, gui_core::Rect rect, Color32 colour) {
    const float w = rect.max.x - rect.min.x;
    const float h = rect.max.y - rect.min.y;
    float side = 0.0f;
    if (std::isnan(w)) {
        side = h;
    } else if (std::isnan(h)) {
        side = w;
    } else {
        side = std::min(w, h);
    }
    if (!std::isfinite(side) || side <= 0.0f) return true;

    const gui_core::Pos2 origin{(rect.min.x + rect.max.x) / 2.0f - side / 2.0f,
                                (rect.min.y + rect.max.y) / 2.0f - side / 2.0f};
    // A finite side beside an unbounded or non-number extent puts the square nowhere: shapes
    // with infinite or non-number points would only reach the tessellator as garbage.
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y)) return true;

    const float scale = side / 20.0f;
    gui_core::Stroke stroke{scale * kLineWidth, colour};
    if (stroke.width <= 0.0f || colour == gui_core::kTransparent) stroke = {};
    const IconCanvas canvas{painter, origin, stroke, scale, colour};
    return paint_navigation_group(id, canvas) || paint_layout_group(id, canvas) || paint_file_group(id, canvas) ||
           paint_edit_group(id, canvas) || paint_media_group(id, canvas) || paint_status_group(id, canvas) ||
           paint_dev_group(id, canvas) || paint_business_group(id, canvas) || paint_device_group(id, canvas) ||
           paint_social_group(id, canvas);
}

}  // namespace ecomp::icons
