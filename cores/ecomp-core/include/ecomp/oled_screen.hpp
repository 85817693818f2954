// The OLED-style screen: a small dark display panel with a glowing frame, into which a caller
// draws animated line art through a canvas, and the painters every such drawing uses (glowing
// polylines, filled areas under a curve, glow spots, glowing dots, a vacuum tube, a glass
// highlight). The panel keeps nothing between frames.
//
// Each painter has a pure geometry function beside it that builds the same vertices and indices
// (or shapes) without a GUI context; the painter hands that result to the canvas painter as one
// mesh. Vertices sample the white texel at uv (0, 0) and carry premultiplied colours.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "ecomp/theme.hpp"
#include "gui_core/painter.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

// What the drawing callback and the painters receive; valid during one frame.
struct OledCanvas {
    gui_core::Painter painter;  // clipped to the drawing area
    gui_core::Rect rect;        // the drawing area
    Color32 line;               // primary colour: the accent when lit, grey when dark
    Color32 glow;               // secondary colour: the glow colour when lit, grey when dark
    bool lit = true;
};

// The panel's style record, copied by value and filled field by field.
class OledScreen {
public:
    using DrawFn = std::function<void(OledCanvas&)>;

    std::optional<float> width;   // absent: the available width, at least 120
    std::optional<Color32> glow;  // absent: the accent
    float height = 84.0f;
    float corner_radius = 7.0f;          // rounded, clamped to 0..255
    gui_core::Vec2 padding{7.0f, 5.0f};  // panel edge to drawing area, x and y
    Color32 accent{106, 212, 118, 255};
    bool lit = true;
    bool grid = false;
    std::uint8_t grid_rows = 4;
    std::uint8_t grid_columns = 6;
    bool glare = false;  // only drawn when lit
    bool highlight = false;

    float brightness() const { return brightness_; }
    // A copy with the brightness clamped to 0..1; a value that is not finite changes nothing.
    OledScreen brightness(float x) const;

    // Reserves the panel (hover sense), paints its frame and calls draw once with the canvas,
    // unless the panel is off screen or its drawing area is 2 points or less on a side.
    gui_core::Response show(gui_core::Ui& ui, const DrawFn& draw) const;
    // The same frame into a given rectangle, without reserving space or testing visibility.
    void paint_at(gui_core::Painter& painter, gui_core::Rect rect, bool dark, const DrawFn& draw) const;

private:
    float brightness_ = 0.5f;
};

namespace oled_screen {

using Points = std::span<const gui_core::Pos2>;

// --- Pure geometry -----------------------------------------------------------------------

// A polyline with a solid core of half width h and soft edges of width f, graded from colour a
// to b along the points and faded by the opacity: four vertices per point and eighteen indices
// per segment; empty for fewer than two points or an opacity of 0.002 or less.
gui_core::Mesh feathered_polyline(Points points, Color32 a, Color32 b, float half_width, float feather, float opacity);
// The two meshes of a glow line, the wide faint glow first, then the core; empty ones left out.
std::vector<gui_core::Mesh> glow_line_meshes(Points points, Color32 a, Color32 b, float width, float intensity);
// A vertical gradient between the curve and the baseline.
gui_core::Mesh area_fill_mesh(Points points, float baseline, Color32 a, Color32 b, float top_opacity,
                              float bottom_opacity);
// A radial glow: a centre, 28 inner and 28 outer vertices (57) and 252 indices; empty for a
// radius of 1 or less or an intensity of 0.002 or less.
gui_core::Mesh glow_spot_mesh(gui_core::Pos2 centre, float radius, Color32 color, float intensity);
// The same into m, in its room (a mesh the painter hands out).
void glow_spot_mesh_into(gui_core::Mesh& m, gui_core::Pos2 centre, float radius, Color32 color, float intensity);
// A mesh from the painter with the room of one glow spot.
gui_core::Mesh new_glow_spot_mesh(const gui_core::Painter& painter);
// The top glass highlight strip; empty when faint or when the rectangle is too narrow for it.
gui_core::Mesh top_highlight_mesh(gui_core::Rect rect, Color32 color, float opacity);
// The highlight's inset from both sides: 8 % of the width, within 8..18.
float top_highlight_inset(float width);
// The circles of a glowing dot, largest first.
std::vector<gui_core::Shape> glow_marker_shapes(gui_core::Pos2 centre, float radius, Color32 color, bool lit);
// The tube's shapes in paint order: glow, socket, glass, plate slot, heaters and filament,
// outline and reflection. The level is clamped to 0..1.
std::vector<gui_core::Shape> glow_tube_shapes(float x, float bottom, float width, float height, float level, bool lit);

// --- Painters ------------------------------------------------------------------------------

void glow_line(OledCanvas& canvas, Points points, Color32 color, float width, float intensity);
void glow_line_gradient(OledCanvas& canvas, Points points, Color32 start, Color32 end, float width, float intensity);
void area_fill(OledCanvas& canvas, Points points, float baseline, Color32 start, Color32 end, float top_opacity,
               float bottom_opacity);
void glow_spot(OledCanvas& canvas, float x, float y, float radius, Color32 color, float intensity);
void glow_marker(OledCanvas& canvas, float x, float y, float radius, Color32 color);
void glow_tube(OledCanvas& canvas, float x, float bottom, float width, float height, float level);
void top_highlight(gui_core::Painter& painter, gui_core::Rect rect, Color32 color, float opacity);

// Adds a non-empty mesh to the painter as one mesh shape; an empty one goes back to its store.
void add_mesh(gui_core::Painter& painter, gui_core::Mesh mesh);

}  // namespace oled_screen
}  // namespace ecomp
