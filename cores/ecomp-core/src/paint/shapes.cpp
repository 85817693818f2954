// Drop shadow, vertical gradient rectangle and drag grip.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "ecomp/paint.hpp"

namespace ecomp::paint {

using gui_core::CornerRadius;
using gui_core::Painter;
using gui_core::Rect;

void drop_shadow(Painter& painter, CornerRadius radius, const gui_core::Shadow& shadow, Rect rect) {
    if (gui_core::width(rect) <= 1.0f || gui_core::height(rect) <= 1.0f || shadow.color.a == 0) return;
    gui_core::RectShape s;
    // The shadow is moved first and then grown on every side: a top and bottom of 10 and 50 with
    // offset 4 and spread 2 become 12 and 56.
    s.rect = gui_core::expand(
        gui_core::translate(rect, {static_cast<float>(shadow.offset_x), static_cast<float>(shadow.offset_y)}),
        static_cast<float>(shadow.spread));
    s.corner_radius = radius.plus(static_cast<float>(shadow.spread));
    s.fill = shadow.color;
    s.blur_width = static_cast<float>(shadow.blur);
    painter.add(s);
}

namespace {
// How far a corner arc of radius r pulls the edge in at distance d from the corner's edge.
float corner_inset(float r, float d) {
    // At d = 0 the inset is the full r, and at d = r it is 0. For r = 10 and d = 2, k is 8, the
    // root of 36 is 6, and the inset is 4. The max keeps rounding from giving the root a negative
    // number.
    const float k = r - d;
    return r - std::sqrt(std::max(0.0f, r * r - k * k));
}
}  // namespace

void gradient_rect(Painter& painter, Rect rect, CornerRadius radius, Color32 top, Color32 bottom) {
    const float w = gui_core::width(rect), h = gui_core::height(rect);
    // Written as a negated test so that a NaN size is refused too.
    if (!(w > 0.5f) || !(h > 0.5f)) return;
    if (top == bottom) {
        painter.rect_filled(rect, radius, top);
        return;
    }
    // At most half the shorter side, so two corners on the same side cannot overlap.
    const float limit = std::min(w, h) * 0.5f;
    const float nw = std::min<float>(radius.nw, limit), ne = std::min<float>(radius.ne, limit);
    const float sw = std::min<float>(radius.sw, limit), se = std::min<float>(radius.se, limit);
    // Left and right share the same rows, so the larger radius of each pair decides how far the
    // arc rows reach.
    const float rt = std::max(nw, ne), rb = std::max(sw, se);
    const float y0 = rect.min.y, y1 = rect.max.y;
    constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

    std::vector<float> rows;
    if (rt > 0.5f) {
        // Equal angle steps put the rows closest together near the top edge, where the inset
        // changes fastest: for rt = 8 the first step is about 0.15 high.
        for (int j = 0; j <= 8; ++j) rows.push_back(y0 + (1.0f - std::cos(j / 8.0f * kHalfPi)) * rt);
    } else {
        rows.push_back(y0);
    }
    const float a = std::min(y0 + rt, y0 + h * 0.5f);
    const float b = std::max(a, y1 - rb);
    // The straight part needs rows too: the colour follows a curve, while a triangle only blends
    // evenly between its corners.
    if (b - a > 1.0f)
        for (int j = 1; j <= 31; ++j) rows.push_back(a + (b - a) * j / 32.0f);
    if (rb > 0.5f) {
        for (int j = 0; j <= 8; ++j) rows.push_back(y1 - (1.0f - std::sin(j / 8.0f * kHalfPi)) * rb);
    } else {
        rows.push_back(y1);
    }
    // The triangles join neighbouring rows, so rows must run from top to bottom. Near-equal ones,
    // as where two arcs meet, are dropped because they would give strips without height.
    std::sort(rows.begin(), rows.end());
    std::vector<float> kept;
    for (float y : rows)
        if (kept.empty() || y - kept.back() > 0.05f) kept.push_back(y);
    if (kept.size() < 2) {
        painter.rect_filled(rect, radius, top);
        return;
    }

    // Inset of one side at row y from the corners of that side whose arcs cover the row.
    auto side_inset = [&](float r_top, float r_bottom, float y) {
        float inset = 0.0f;
        if (r_top > 0.2f && y <= y0 + r_top) inset = std::max(inset, corner_inset(r_top, y - y0));
        if (r_bottom > 0.2f && y >= y1 - r_bottom) inset = std::max(inset, corner_inset(r_bottom, y1 - y));
        return inset;
    };
    const float mid_x = (rect.min.x + rect.max.x) * 0.5f;
    gui_core::Mesh mesh;
    for (float y : kept) {
        // The left edge stops at the middle and the right edge never passes the left, so a row can
        // shrink to a point but not turn inside out.
        const float lx = std::min(rect.min.x + side_inset(nw, sw, y), mid_x);
        const float rx = std::max(rect.max.x - side_inset(ne, se, y), lx);
        const float t = std::clamp((y - y0) / h, 0.0f, 1.0f);
        // Eases in and out: t = 0.25 gives about 0.16, t = 0.5 gives 0.5, and both ends stay
        // exact.
        const float s = t * t * (3.0f - 2.0f * t);
        auto byte = [s](std::uint8_t from, std::uint8_t to) { return channel(from + (to - from) * s); };
        const Color32 c{byte(top.r, bottom.r), byte(top.g, bottom.g), byte(top.b, bottom.b), byte(top.a, bottom.a)};
        mesh.vertices.push_back({{lx, y}, {0, 0}, c});
        mesh.vertices.push_back({{rx, y}, {0, 0}, c});
    }
    for (std::uint32_t i = 0; i + 1 < kept.size(); ++i) {
        // Each row added a left and a right vertex, so row i starts at 2 * i. For i = 1 the strip
        // uses 2, 3, 4 and 5, in triangles 2 3 5 and 2 5 4.
        const std::uint32_t l0 = 2 * i, r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
        mesh.indices.insert(mesh.indices.end(), {l0, r0, r1, l0, r1, l1});
    }
    painter.mesh(std::move(mesh));
}

void grip_dots(Painter& painter, Rect rect, Color32 color) {
    const gui_core::Pos2 c = gui_core::center(rect);
    // The offsets are fixed, so the rectangle only sets the centre and the grip does not grow with
    // it.
    static constexpr float kOffsets[6][2] = {{-2, -4}, {2, -4}, {-2, 0}, {2, 0}, {-2, 4}, {2, 4}};
    for (const auto& o : kOffsets) painter.circle_filled({c.x + o[0], c.y + o[1]}, 1.0f, color);
}

Painter live_part(const Painter& painter, Rect bounds) {
    // One unit beyond the bounds stays paintable, so a line drawn on the border keeps its outer
    // half.
    return painter.with_clip_rect(gui_core::expand(bounds, 1.0f));
}

}  // namespace ecomp::paint
