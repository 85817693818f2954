// Drawing one module screen headlessly and reading back the shapes it recorded.
#pragma once

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "gui_core/headless.hpp"
#include "ui/screens/screens.hpp"

namespace kestova::ui::screens::testing {

using gui_core::ClippedShape;
using gui_core::Pos2;
using gui_core::Rect;

// The accent for lit drawings.
inline constexpr Color32 kLine{0x6a, 0xd4, 0x76, 255};

using Values = std::array<float, domain::MAX_MODULE_CONTROLS>;

// A copy, so a test can edit its values without touching the catalogue.
inline Values defaults(ModuleKind kind) {
    return domain::ModuleSettings::defaults(domain::MODULE_CATALOGUE[domain::to_index(kind)]).values;
}
// The id must belong to this kind, as the index found is dereferenced without a check. The value
// is stored as given, out of range or not a number included, which leaves holding it in range to
// the screen.
inline void set(Values& v, ModuleKind kind, std::string_view id, float value) {
    v[*domain::MODULE_CATALOGUE[domain::to_index(kind)].control_index(id)] = value;
}

// An aggregate whose defaults make {rect} alone a lit drawing in the untouched state.
struct Drawing {
    Rect rect;
    bool lit = true;
    ScreenState state{};
};

// Runs one frame and returns its shapes by value, so they outlive the next run on the same
// context.
inline std::vector<ClippedShape> draw(gui_core::HeadlessContext& h, ModuleKind kind, const Values& values,
                                      const Drawing& d) {
    h.run([&](gui_core::Ui& ui) {
        // Stands in for the panel: the painter is clipped to the canvas, and a dark screen gets
        // two greys in place of the accent and the module's glow.
        ecomp::OledCanvas canvas{ui.painter().with_clip_rect(d.rect), d.rect, d.lit ? kLine : rgb_hex(0x6c7280),
                                 d.lit ? SCREEN_GLOW_COLORS[domain::to_index(kind)] : rgb_hex(0x5a606e), d.lit};
        ModuleScreenInput in = screen_input(canvas, values, d.state);
        draw_module_screen(kind, in);
    });
    return h.last().output.shapes;
}

// Keeps the drawing order, which the tests rely on when they pick shapes by index.
template <class T>
std::vector<T> all_of(const std::vector<ClippedShape>& shapes) {
    std::vector<T> out;
    for (const auto& cs : shapes)
        if (const auto* s = std::get_if<T>(&cs.shape.v)) out.push_back(*s);
    return out;
}

// Copies each mesh out of its shape, so the result does not depend on the recorded shapes.
inline std::vector<gui_core::Mesh> meshes(const std::vector<ClippedShape>& shapes) {
    std::vector<gui_core::Mesh> out;
    for (const auto& m : all_of<gui_core::MeshShape>(shapes)) out.push_back(*m.mesh);
    return out;
}

inline bool finite(Pos2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Every coordinate of every recorded shape is a finite number.
inline bool all_finite(const std::vector<ClippedShape>& shapes) {
    // Each branch tests the positions of one shape kind; circles also have their radius tested and
    // line segments their stroke width. The first value that is not finite ends the search.
    for (const auto& cs : shapes) {
        const auto& v = cs.shape.v;
        if (const auto* r = std::get_if<gui_core::RectShape>(&v)) {
            if (!finite(r->rect.min) || !finite(r->rect.max)) return false;
        } else if (const auto* c = std::get_if<gui_core::CircleShape>(&v)) {
            if (!finite(c->center) || !std::isfinite(c->radius)) return false;
        } else if (const auto* l = std::get_if<gui_core::LineSegmentShape>(&v)) {
            if (!finite(l->a) || !finite(l->b) || !std::isfinite(l->stroke.width)) return false;
        } else if (const auto* m = std::get_if<gui_core::MeshShape>(&v)) {
            for (const auto& vx : m->mesh->vertices)
                if (!finite(vx.pos)) return false;
        } else if (const auto* p = std::get_if<gui_core::PathShape>(&v)) {
            for (Pos2 q : p->points)
                if (!finite(q)) return false;
        }
    }
    return true;
}

}  // namespace kestova::ui::screens::testing
