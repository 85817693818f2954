// Fading rules and the vertical separator.
#include "ecomp/rules.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "ecomp/linear_light.hpp"
#include "ecomp/style.hpp"

namespace ecomp {

namespace {

void rule(gui_core::Painter& painter, gui_core::Rect rect, gui_core::Color32 colour, float opacity, float cap) {
    const float left = rect.min.x, right = rect.max.x;
    const float w = right - left;
    const float d = std::min(0.15f * w, cap);
    // Needs more than 4 units between the two insets. A width of 5 gives 2 * 0.75 + 4 = 5.5, so
    // nothing is drawn, and zero or negative widths leave here too.
    if (2.0f * d + 4.0f >= w) return;
    const float y = rect.min.y + 0.9f;
    const gui_core::Color32 c = paint::scale_linear(colour, opacity);
    const float xs[3] = {left + d, (left + right) * 0.5f, right - d};
    // A mesh the painter hands out, so its room is reused frame after frame.
    gui_core::Mesh m = painter.new_mesh(6, 12);
    // The indices below count from vertex 0, so the vertex list has to start empty.
    m.vertices.clear();
    for (int col = 0; col < 3; ++col) {
        // Only the middle column carries colour. Blending between vertices makes the fade towards
        // both ends.
        const gui_core::Color32 vc = col == 1 ? c : gui_core::kTransparent;
        m.vertices.push_back({{xs[col], y - 0.8f}, {0, 0}, vc});
        m.vertices.push_back({{xs[col], y + 0.8f}, {0, 0}, vc});
    }
    // Column n owns vertices 2n and 2n + 1, and each group of six indices joins two neighbouring
    // columns with two triangles.
    static constexpr std::uint32_t kIndices[] = {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4};
    m.indices.assign(std::begin(kIndices), std::end(kIndices));
    painter.mesh(std::move(m));
}

}  // namespace

namespace card {
void fading_rule(gui_core::Painter& painter, gui_core::Rect rect, gui_core::Color32 colour, float opacity) {
    rule(painter, rect, colour, opacity, 16.0f);
}
void fading_rule_narrow(gui_core::Painter& painter, gui_core::Rect rect, gui_core::Color32 colour, float opacity) {
    rule(painter, rect, colour, opacity, 14.0f);
}
}  // namespace card

namespace separator {
gui_core::Response vertical(gui_core::Ui& area) {
    auto [r, resp] = area.allocate_exact_size({13.0f, 18.0f}, gui_core::Sense::hover());
    // The space is taken before this test, so the layout does not shift when the line is out of
    // view.
    if (area.is_rect_visible(r))
        area.painter().vline(gui_core::center(r).x, r.min.y + 1.0f, r.max.y - 1.0f,
                             gui_core::Stroke{1.0f, theme::current(area).border});
    return resp;
}
}  // namespace separator

}  // namespace ecomp
