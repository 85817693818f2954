// Grid-space samplers, and short forms of the primitives in the order an icon's drawing
// reads (points first, then radius, width or style), for the group painters.
#pragma once

#include <initializer_list>
#include <numbers>
#include <vector>

#include "ecomp/icons.hpp"

namespace ecomp::icons {

namespace sample {
// n + 1 points along an elliptical arc from a0 to a1 (a circle when rx == ry).
std::vector<Pos2> arc(int n, float a0, float a1, Pos2 centre, float rx, float ry);
// n + 1 points along a cubic curve.
std::vector<Pos2> bezier(int n, Pos2 p0, Pos2 p1, Pos2 p2, Pos2 p3);
Pos2 bezier_at(float t, Pos2 p0, Pos2 p1, Pos2 p2, Pos2 p3);
// n points around a whole ellipse, not closed.
std::vector<Pos2> ellipse(int n, Pos2 centre, float rx, float ry);
// The same, into out (its room reused).
void arc_into(std::vector<Pos2>& out, int n, float a0, float a1, Pos2 centre, float rx, float ry);
void bezier_into(std::vector<Pos2>& out, int n, Pos2 p0, Pos2 p1, Pos2 p2, Pos2 p3);
void ellipse_into(std::vector<Pos2>& out, int n, Pos2 centre, float rx, float ry);
}  // namespace sample

namespace draw {

inline constexpr float pi = std::numbers::pi_v<float>;
using Pts = std::initializer_list<Pos2>;

inline void polyline(const IconCanvas& c, float r, Pts pts) { rounded_polyline(c, {pts.begin(), pts.size()}, r); }
inline void polyline(const IconCanvas& c, float r, const std::vector<Pos2>& pts) { rounded_polyline(c, pts, r); }
inline void outline(const IconCanvas& c, float r, Pts pts) { icons::outline(c, {pts.begin(), pts.size()}, r); }
inline void outline(const IconCanvas& c, float r, const std::vector<Pos2>& pts) { icons::outline(c, pts, r); }
inline void triangle(const IconCanvas& c, float r, Pos2 a, Pos2 b, Pos2 d) { fill_triangle(c, a, b, d, r); }
inline void inside(const IconCanvas& c, Pos2 a, Pos2 b, float corner) { rect(c, a, b, corner, RectStyle::Inside); }
inline void centred(const IconCanvas& c, Pos2 a, Pos2 b, float corner) { rect(c, a, b, corner, RectStyle::Centred); }
inline void filled(const IconCanvas& c, Pos2 a, Pos2 b, float corner) { rect(c, a, b, corner, RectStyle::Filled); }
inline void arc(const IconCanvas& c, Pos2 centre, float r, float a0, float a1, int n) {
    icons::polyline(c, arc_points(c, n, a0, a1, centre, r));
}
inline void ellipse_arc(const IconCanvas& c, Pos2 centre, float rx, float ry, float a0, float a1, int n) {
    icons::polyline(c, ellipse_arc_points(c, n, a0, a1, centre, rx, ry));
}
inline void curve(const IconCanvas& c, Pos2 p0, Pos2 p1, Pos2 p2, Pos2 p3, int n) {
    icons::polyline(c, bezier_points(c, n, p0, p1, p2, p3));
}
// A whole ellipse as a closed ring without fill, in the canvas stroke.
inline void ellipse(const IconCanvas& c, Pos2 centre, float rx, float ry, int n) {
    std::vector<Pos2> ring = ellipse_points(c, n, centre, rx, ry);
    if (ring.size() < 3) return;
    c.painter.add(gui_core::PathShape{std::move(ring), true, gui_core::kTransparent, c.stroke});
}

// Appends the grid points of an arc, optionally without its first or last point.
inline void append_arc(std::vector<Pos2>& out, Pos2 centre, float r, float a0, float a1, int n, bool skip_first = false,
                       bool skip_last = false) {
    thread_local std::vector<Pos2> a;
    sample::arc_into(a, n, a0, a1, centre, r, r);
    auto b = a.begin() + (skip_first ? 1 : 0);
    auto e = a.end() - (skip_last ? 1 : 0);
    out.insert(out.end(), b, e);
}
inline void append_curve(std::vector<Pos2>& out, Pos2 p0, Pos2 p1, Pos2 p2, Pos2 p3, int n, bool skip_first = false,
                         bool skip_last = false) {
    thread_local std::vector<Pos2> a;
    sample::bezier_into(a, n, p0, p1, p2, p3);
    auto b = a.begin() + (skip_first ? 1 : 0);
    auto e = a.end() - (skip_last ? 1 : 0);
    out.insert(out.end(), b, e);
}

}  // namespace draw
}  // namespace ecomp::icons
