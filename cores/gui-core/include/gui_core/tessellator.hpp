// Turns shapes into anti-aliased triangle meshes (feathered edges, premultiplied colours).
#pragma once

#include <vector>

#include "gui_core/shapes.hpp"
#include "gui_core/text.hpp"

namespace gui_core {

struct TessellationOptions {
    float feathering_px = 1.0f;  // width of the anti-aliasing fringe in physical pixels
    float curve_tolerance_px = 0.1f;
    bool round_text_to_pixels = true;
};

class Tessellator {
public:
    Tessellator(float pixels_per_point, TessellationOptions opts, TextureAtlasInfo font_atlas);
    // Appends the triangles of one shape to out.
    void tessellate_shape(const Shape& shape, Mesh& out);
    // Clipped shapes to clipped primitives: meshes of one texture and clip merged in paint order.
    std::vector<ClippedPrimitive> tessellate_shapes(const std::vector<ClippedShape>& shapes);

    // Building blocks, in points.
    void fill_convex(const std::vector<Pos2>& pts, Color32 color, Mesh& out, float feather);
    void stroke_path(const std::vector<Pos2>& pts, bool closed, Stroke s, Mesh& out);
    void rect(const RectShape& r, Mesh& out);
    void circle(const CircleShape& c, Mesh& out);
    void text(const TextShape& t, Mesh& out);

    static std::vector<Pos2> rounded_rect_path(Rect r, CornerRadius cr, float tolerance);

private:
    float ppp_;
    float feather_;  // points
    TessellationOptions opts_;
    TextureAtlasInfo atlas_;
    // Scratch of the building blocks, kept from shape to shape so a frame's shapes do not
    // allocate each their own copies: the path cleaned of repeated points, its edges' and
    // vertices' normals.
    std::vector<Pos2> path_;
    std::vector<Vec2> edges_, normals_;
};

}  // namespace gui_core
