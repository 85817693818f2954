// The kit's single-colour line icons, drawn from code at any size on a 20 x 20 unit grid.
//
// `paint_icon` centres the largest square in the given rectangle, builds an `IconCanvas` and
// hands it to the ten group painters in turn. The primitives and point generators below are
// what every group painter draws with; grid values go in, shapes in screen points come out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecomp/icon_ids.hpp"
#include "gui_core/painter.hpp"

namespace ecomp::icons {

using gui_core::Color32;
using gui_core::Pos2;

// The drawing context of one icon: grid point (x, y) lands on origin + (x, y) * scale.
struct IconCanvas {
    gui_core::Painter& painter;
    Pos2 origin;
    gui_core::Stroke stroke;  // width in pixels; empty (0, transparent) when it would not show
    float scale = 1.0f;       // pixels per grid unit
    Color32 fill;
};

// Draws icon id into the largest square centred in rect, in one colour. True when a group
// claimed the id (and also for a rectangle without a positive finite side, which draws nothing);
// false for ids above 229.
bool paint_icon(IconId id, gui_core::Painter& painter, gui_core::Rect rect, Color32 colour);

// The group painters, tried in this order; each declines (false, nothing drawn) outside its range.
bool paint_navigation_group(IconId id, const IconCanvas& c);  // 0-29
bool paint_layout_group(IconId id, const IconCanvas& c);      // 30-49
bool paint_file_group(IconId id, const IconCanvas& c);        // 50-73
bool paint_edit_group(IconId id, const IconCanvas& c);        // 74-99
bool paint_media_group(IconId id, const IconCanvas& c);       // 100-130
bool paint_status_group(IconId id, const IconCanvas& c);      // 131-152
bool paint_dev_group(IconId id, const IconCanvas& c);         // 153-176
bool paint_business_group(IconId id, const IconCanvas& c);    // 177-194
bool paint_device_group(IconId id, const IconCanvas& c);      // 195-212
bool paint_social_group(IconId id, const IconCanvas& c);      // 213-229

// --- Primitives (grid units unless said otherwise) -------------------------------------

// Where a rectangle's stroke lies, or whether it is filled instead.
enum class RectStyle : std::uint8_t { Inside, Centred, Filled };

// The width of a plain line in grid units: the canvas stroke.
inline constexpr float kLineWidth = 1.42f;

// Points with their corners filleted by radius (six points per rounded corner). An open list
// keeps its first and last point; a closed list rounds every vertex. Degenerate corners stay sharp.
std::vector<Pos2> round_corners(std::span<const Pos2> points, float radius, bool closed);

// Open stroked path through screen points; round end caps only in an opaque colour.
void polyline(const IconCanvas& c, std::vector<Pos2> screen_points);
void rounded_polyline(const IconCanvas& c, std::span<const Pos2> points, float radius);
void outline(const IconCanvas& c, std::span<const Pos2> points, float radius);
void fill_triangle(const IconCanvas& c, Pos2 p0, Pos2 p1, Pos2 p2, float radius);
// A straight stroke of width w as a filled capsule, at least 0.9 pixels thick.
void line(const IconCanvas& c, Pos2 a, Pos2 b, float w = kLineWidth);
void circle(const IconCanvas& c, Pos2 centre, float radius);
// A filled circle of at least 0.75 pixels radius.
void dot(const IconCanvas& c, Pos2 centre, float radius);
// Corner radius rounds to whole pixels (halves away from zero), clamped to 0..127.
void rect(const IconCanvas& c, Pos2 top_left, Pos2 bottom_right, float corner, RectStyle style);
// A three-lobe cloud whose base sits at dy + 3.2, closed or with a gap in its base.
void cloud_outline(const IconCanvas& c, float dy, bool open);

// --- Point generators: grid values in, screen points out ------------------------------
std::vector<Pos2> arc_points(const IconCanvas& c, int n, float a0, float a1, Pos2 centre, float radius);
std::vector<Pos2> ellipse_arc_points(const IconCanvas& c, int n, float a0, float a1, Pos2 centre, float rx, float ry);
std::vector<Pos2> bezier_points(const IconCanvas& c, int n, Pos2 p0, Pos2 p1, Pos2 p2, Pos2 p3);
std::vector<Pos2> ellipse_points(const IconCanvas& c, int n, Pos2 centre, float rx, float ry);

// --- Shape dump -------------------------------------------------------------------------

// The shapes icon id adds when painted into the square (0, 0)-(side, side) in colour, in
// paint order, as recorded by a painter.
std::vector<gui_core::Shape> record_icon(IconId id, float side, Color32 colour);
// One JSON object per line for ids 0..229: id, name and the shapes of the icon at 20 pixels
// in opaque black, in paint order.
std::string dump_icons_json();

}  // namespace ecomp::icons
