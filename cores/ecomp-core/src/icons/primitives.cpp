// The icon primitives and point generators: grid values are transformed here, so group
// painters only ever write design-grid numbers.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ecomp/icons.hpp"
#include "geometry.hpp"

namespace ecomp::icons {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// An alpha of 254 already counts as translucent.
bool is_opaque(Color32 c) { return c.a == 255; }

// With origin (100, 50) and a side of 40 the scale is 2, so grid point (10, 3) lands on (120, 56).
Pos2 to_screen(const IconCanvas& c, Pos2 p) { return {c.origin.x + p.x * c.scale, c.origin.y + p.y * c.scale}; }

// Screen points in a list the painter hands out (the room of one of the last frame's paths).
std::vector<Pos2> to_screen(const IconCanvas& c, std::span<const Pos2> pts) {
    std::vector<Pos2> out = c.painter.points();
    // Points are appended without clearing, so the result is right only if the painter hands out
    // an empty list.
    out.reserve(pts.size());
    for (Pos2 p : pts) out.push_back(to_screen(c, p));
    return out;
}

// A rounded corner replaced by its six fillet points, or false when the corner stays sharp.
bool fillet(Pos2 prev, Pos2 p, Pos2 next, float radius, std::vector<Pos2>& out) {
    // Both edge vectors start at the corner and point to its neighbours, so the angle between them
    // is the inner angle of the corner.
    const float ax = prev.x - p.x, ay = prev.y - p.y;
    const float bx = next.x - p.x, by = next.y - p.y;
    const float la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    // A repeated point gives an edge without length, which has no direction to divide out. Such a
    // corner stays sharp, and flame_points relies on that.
    if (la < 0.0001f || lb < 0.0001f) return false;
    const float uax = ax / la, uay = ay / la, ubx = bx / lb, uby = by / lb;
    // Rounding can push the product slightly past 1, where acos would give a non-number.
    const float cosine = std::clamp(uax * ubx + uay * uby, -1.0f, 1.0f);
    if (std::fabs(cosine) > 0.996f) return false;  // nearly straight, or folding back on itself
    const float half = std::acos(cosine) / 2.0f;
    const float t = std::tan(half), sn = std::sin(half);
    if (std::fabs(t) < 0.0001f || std::fabs(sn) < 0.0001f) return false;
    // Distance from the corner to where the arc touches each edge. At a right angle the tangent of
    // the half angle is 1, so a radius of 0.38 starts the arc 0.38 before the corner.
    const float by_radius = radius / t;
    float d = std::isnan(by_radius) ? 0.45f * la : std::min(by_radius, 0.45f * la);
    d = std::min(d, 0.45f * lb);  // a fillet never eats more than 0.45 of either edge
    // The radius that fits after the limits. With a wanted 1.6 at a right angle between edges of
    // length 2, d is capped at 0.9 and the arc gets radius 0.9.
    const float rf = t * d;
    if (rf < 0.03f) return false;
    const float ux = uax + ubx, uy = uay + uby;
    const float lu = std::sqrt(ux * ux + uy * uy);
    if (lu < 0.0001f) return false;
    // The centre lies on the bisector, rf / sin(half) from the corner; dividing by lu as well
    // makes up for the bisector not having unit length.
    const float k = rf / sn / lu;
    const Pos2 centre{p.x + ux * k, p.y + uy * k};
    const Pos2 ta{p.x + uax * d, p.y + uay * d};
    const Pos2 tb{p.x + ubx * d, p.y + uby * d};
    const float alpha = std::atan2(ta.y - centre.y, ta.x - centre.x);
    // The difference of two atan2 results can be a full turn off. From 170 to -170 degrees it is
    // -340, which the loops bring to 20, the short way round.
    float sweep = std::atan2(tb.y - centre.y, tb.x - centre.x) - alpha;
    while (sweep > kPi) sweep -= 2.0f * kPi;
    while (sweep < -kPi) sweep += 2.0f * kPi;
    // Both tangent points are included, so five steps make six points; a right angle is cut into
    // steps of 18 degrees.
    for (int i = 0; i <= 5; ++i) {
        const float phi = alpha + static_cast<float>(i) * sweep / 5.0f;
        out.push_back({centre.x + rf * std::cos(phi), centre.y + rf * std::sin(phi)});
    }
    return true;
}

gui_core::Stroke no_stroke() { return {}; }

// Working lists kept by the painting thread, so that drawing an icon again reuses their room:
// one for the rounded corners, one for sampled curves.
std::vector<Pos2>& rounded_scratch() {
    thread_local std::vector<Pos2> pts;
    return pts;
}
// Kept apart from the rounded list because cloud_outline passes this one in as the points to
// round, while round_corners_into clears its output first. With one shared list the input would be
// gone before it was read.
std::vector<Pos2>& sample_scratch() {
    thread_local std::vector<Pos2> pts;
    return pts;
}

// The output must not be the list behind pts, as it is cleared before pts is read. Fewer than
// three points, or a radius up to 0.02, are copied through unchanged.
void round_corners_into(std::span<const Pos2> pts, float radius, bool closed, std::vector<Pos2>& out) {
    out.clear();
    if (pts.size() < 3 || radius <= 0.02f) {
        out.assign(pts.begin(), pts.end());
        return;
    }
    const std::size_t n = pts.size();
    // The most that can come out: six points for each corner.
    out.reserve(n + 5 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // The ends of an open path have just one neighbour, so they are kept exactly; end caps and
        // joins to other strokes depend on that.
        const bool end_point = !closed && (i == 0 || i + 1 == n);
        if (end_point) {
            out.push_back(pts[i]);
            continue;
        }
        // Adding n first keeps the unsigned index from wrapping below zero: for i = 0 and n = 4
        // the neighbour is 3.
        const Pos2 prev = pts[(i + n - 1) % n];
        const Pos2 next = pts[(i + 1) % n];
        if (!fillet(prev, pts[i], next, radius, out)) out.push_back(pts[i]);
    }
}

// The corners of grid points rounded, in screen points.
std::vector<Pos2> rounded_on_screen(const IconCanvas& c, std::span<const Pos2> pts, float radius, bool closed) {
    std::vector<Pos2>& rounded = rounded_scratch();
    round_corners_into(pts, radius, closed, rounded);
    return to_screen(c, rounded);
}

}  // namespace

// Hands back a list of its own, in the same space as its input, so it stays valid when the scratch
// lists are refilled.
std::vector<Pos2> round_corners(std::span<const Pos2> pts, float radius, bool closed) {
    std::vector<Pos2> out;
    round_corners_into(pts, radius, closed, out);
    return out;
}

// Takes screen points, unlike rounded_polyline, which takes grid points and converts them. Fewer
// than two points draw nothing.
void polyline(const IconCanvas& c, std::vector<Pos2> pts) {
    if (pts.size() < 2) return;
    // The ends are copied before the list is moved into the shape, because the caps still need
    // them.
    const Pos2 first = pts.front(), last = pts.back();
    c.painter.add(gui_core::PathShape{std::move(pts), false, gui_core::kTransparent, c.stroke});
    // Caps are separate discs: in a translucent colour they would show darker where they
    // overlap the path, so such a path goes without them.
    if (!is_opaque(c.fill)) return;
    const float r = c.stroke.width / 2.0f;
    c.painter.add(gui_core::CircleShape{first, r, c.fill, no_stroke()});
    c.painter.add(gui_core::CircleShape{last, r, c.fill, no_stroke()});
}

void rounded_polyline(const IconCanvas& c, std::span<const Pos2> pts, float radius) {
    polyline(c, rounded_on_screen(c, pts, radius, false));
}

// Closed, so it has no ends and needs no caps. Rounding never lowers the number of points, so a
// ring is too short only when the input was.
void outline(const IconCanvas& c, std::span<const Pos2> pts, float radius) {
    std::vector<Pos2> ring = rounded_on_screen(c, pts, radius, true);
    if (ring.size() < 3) return;
    c.painter.add(gui_core::PathShape{std::move(ring), true, gui_core::kTransparent, c.stroke});
}

void fill_triangle(const IconCanvas& c, Pos2 p0, Pos2 p1, Pos2 p2, float radius) {
    const Pos2 corners[3] = {p0, p1, p2};
    std::vector<Pos2> ring = rounded_on_screen(c, corners, radius, true);
    if (ring.size() < 3) return;
    c.painter.add(gui_core::PathShape{std::move(ring), true, c.fill, no_stroke()});
}

// Draws a filled capsule instead of a stroked path: the round ends belong to one shape, so a
// translucent colour shows no darker overlaps.
void line(const IconCanvas& c, Pos2 a, Pos2 b, float w) {
    const Pos2 sa = to_screen(c, a), sb = to_screen(c, b);
    // The floor keeps small icons readable: a width of 1 at scale 0.6 gives a half width of 0.3,
    // raised to 0.45.
    const float half = std::max(w * c.scale * 0.5f, 0.45f);
    const float dx = sb.x - sa.x, dy = sb.y - sa.y;
    if (std::sqrt(dx * dx + dy * dy) < 0.001f) {
        c.painter.add(gui_core::CircleShape{sa, half, c.fill, no_stroke()});
        return;
    }
    const float theta = std::atan2(dy, dx);
    std::vector<Pos2> capsule = c.painter.points();
    capsule.reserve(14);
    // Half a turn round the end b, then half a turn round a starting where this one stops in
    // direction. Seven points each follow the rim in order, so the ring does not cross itself.
    for (int k = 0; k <= 6; ++k) {
        const float phi = theta - kPi / 2.0f + static_cast<float>(k) * kPi / 6.0f;
        capsule.push_back({sb.x + half * std::cos(phi), sb.y + half * std::sin(phi)});
    }
    for (int k = 0; k <= 6; ++k) {
        const float phi = theta + kPi / 2.0f + static_cast<float>(k) * kPi / 6.0f;
        capsule.push_back({sa.x + half * std::cos(phi), sa.y + half * std::sin(phi)});
    }
    c.painter.add(gui_core::PathShape{std::move(capsule), true, c.fill, no_stroke()});
}

// Only the radius is scaled here; the stroke width already is in screen units.
void circle(const IconCanvas& c, Pos2 centre, float radius) {
    c.painter.add(gui_core::CircleShape{to_screen(c, centre), radius * c.scale, gui_core::kTransparent, c.stroke});
}

void dot(const IconCanvas& c, Pos2 centre, float radius) {
    c.painter.add(gui_core::CircleShape{to_screen(c, centre), std::max(radius * c.scale, 0.75f), c.fill, no_stroke()});
}

void rect(const IconCanvas& c, Pos2 top_left, Pos2 bottom_right, float corner, RectStyle style) {
    const gui_core::Rect r{to_screen(c, top_left), to_screen(c, bottom_right)};
    // Rounded to a whole number and held within 0 to 127 before the cast, since a value outside
    // the range of uint8_t has no defined conversion.
    const float rounded = std::clamp(std::round(corner * c.scale), 0.0f, 127.0f);
    const auto cr = gui_core::CornerRadius::same(static_cast<std::uint8_t>(rounded));
    switch (style) {
        case RectStyle::Inside:
            c.painter.add(
                gui_core::RectShape{r, cr, gui_core::kTransparent, c.stroke, gui_core::StrokeKind::Inside, 0.0f});
            break;
        case RectStyle::Centred:
            c.painter.add(
                gui_core::RectShape{r, cr, gui_core::kTransparent, c.stroke, gui_core::StrokeKind::Middle, 0.0f});
            break;
        case RectStyle::Filled:
            c.painter.add(gui_core::RectShape{r, cr, c.fill, no_stroke(), gui_core::StrokeKind::Inside, 0.0f});
            break;
    }
}

// Three arcs from the left foot over the top to the right foot, all moved by dy. Both feet stand
// at dy + 3.2, so closing the ring draws a flat base; the open form turns in to x 6.6 and 13.4 and
// leaves a gap between.
void cloud_outline(const IconCanvas& c, float dy, bool open) {
    std::vector<Pos2>& pts = sample_scratch();
    pts.clear();
    pts.reserve(39);
    if (open) pts.push_back({6.6f, dy + 3.2f});
    for (int i = 0; i <= 11; ++i) {
        const float phi = kPi / 2.0f + static_cast<float>(i) / 11.0f * 3.2170033f;
        pts.push_back({5.8f + 3.2f * std::cos(phi), dy + 3.2f * std::sin(phi)});
    }
    // Starts at 1 because step 0 would repeat the point where the previous arc ended, about (6.04,
    // dy - 3.19). The angles are worked out from the centres and radii, so changing one of those
    // means finding new angles.
    for (int k = 1; k <= 14; ++k) {
        const float phi = 3.2795f + static_cast<float>(k) / 14.0f * 3.0036855f;
        pts.push_back({10.3f + 4.3f * std::cos(phi), dy - 2.6f + 4.3f * std::sin(phi)});
    }
    for (int l = 1; l <= 11; ++l) {
        const float phi = -1.5363f + static_cast<float>(l) / 11.0f * 3.1070962f;
        pts.push_back({14.5f + 2.9f * std::cos(phi), dy + 0.3f + 2.9f * std::sin(phi)});
    }
    if (open) {
        pts.push_back({13.4f, dy + 3.2f});
        rounded_polyline(c, pts, 0.35f);
    } else {
        outline(c, pts, 0.35f);
    }
}

// --- Grid-space samplers ------------------------------------------------------------------

namespace sample {

std::vector<Pos2> arc(int n, float a0, float a1, Pos2 centre, float rx, float ry) {
    std::vector<Pos2> out;
    arc_into(out, n, a0, a1, centre, rx, ry);
    return out;
}

// Angles are in radians and n counts steps, so n + 1 points come out. With n = 0 only the point at
// a0 remains; a negative n leaves the list empty.
void arc_into(std::vector<Pos2>& out, int n, float a0, float a1, Pos2 centre, float rx, float ry) {
    out.clear();
    if (n < 0) return;
    out.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float t = n == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(n);
        // Blending both ends makes the last point use exactly a1, so strokes that start there meet
        // it.
        const float phi = t * a1 + (1.0f - t) * a0;
        out.push_back({centre.x + rx * std::cos(phi), centre.y + ry * std::sin(phi)});
    }
}

std::vector<Pos2> bezier(int n, Pos2 p0, Pos2 p1, Pos2 p2, Pos2 p3) {
    std::vector<Pos2> out;
    bezier_into(out, n, p0, p1, p2, p3);
    return out;
}

void bezier_into(std::vector<Pos2>& out, int n, Pos2 p0, Pos2 p1, Pos2 p2, Pos2 p3) {
    out.clear();
    if (n < 0) return;
    out.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float t = n == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(n);
        out.push_back(bezier_at(t, p0, p1, p2, p3));
    }
}

// The four weights add up to 1: at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125. At 0 and 1 the
// curve gives p0 and p3 themselves, which lets curves be chained.
Pos2 bezier_at(float t, Pos2 p0, Pos2 p1, Pos2 p2, Pos2 p3) {
    const float u = 1.0f - t;
    const float k0 = u * u * u, k1 = 3.0f * u * u * t, k2 = 3.0f * u * t * t, k3 = t * t * t;
    return {k0 * p0.x + k1 * p1.x + k2 * p2.x + k3 * p3.x, k0 * p0.y + k1 * p1.y + k2 * p2.y + k3 * p3.y};
}

std::vector<Pos2> ellipse(int n, Pos2 centre, float rx, float ry) {
    std::vector<Pos2> out;
    ellipse_into(out, n, centre, rx, ry);
    return out;
}

void ellipse_into(std::vector<Pos2>& out, int n, Pos2 centre, float rx, float ry) {
    out.clear();
    if (n <= 0) return;
    out.reserve(static_cast<std::size_t>(n));
    // The start is not repeated at the end, so the ring must be drawn closed. With n = 4 the
    // angles are 0, 90, 180 and 270 degrees.
    for (int i = 0; i < n; ++i) {
        const float phi = static_cast<float>(i) / static_cast<float>(n) * 2.0f * kPi;
        out.push_back({centre.x + rx * std::cos(phi), centre.y + ry * std::sin(phi)});
    }
}

}  // namespace sample

// Overwrites the thread's sample list, then returns the converted points in a list of their own,
// so later calls do not disturb the result.
std::vector<Pos2> arc_points(const IconCanvas& c, int n, float a0, float a1, Pos2 centre, float radius) {
    sample::arc_into(sample_scratch(), n, a0, a1, centre, radius, radius);
    return to_screen(c, sample_scratch());
}
std::vector<Pos2> ellipse_arc_points(const IconCanvas& c, int n, float a0, float a1, Pos2 centre, float rx, float ry) {
    sample::arc_into(sample_scratch(), n, a0, a1, centre, rx, ry);
    return to_screen(c, sample_scratch());
}
std::vector<Pos2> bezier_points(const IconCanvas& c, int n, Pos2 p0, Pos2 p1, Pos2 p2, Pos2 p3) {
    sample::bezier_into(sample_scratch(), n, p0, p1, p2, p3);
    return to_screen(c, sample_scratch());
}
std::vector<Pos2> ellipse_points(const IconCanvas& c, int n, Pos2 centre, float rx, float ry) {
    sample::ellipse_into(sample_scratch(), n, centre, rx, ry);
    return to_screen(c, sample_scratch());
}

}  // namespace ecomp::icons
