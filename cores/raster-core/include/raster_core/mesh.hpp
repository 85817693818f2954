// The renderer's own copy of a mesh and the mesh rasteriser's entry point.
#pragma once

#include <cstdint>
#include <vector>

#include "gui_core/output.hpp"
#include "raster_core/simd.hpp"
#include "raster_core/surface.hpp"
#include "raster_core/texture.hpp"
#include "raster_core/triangle.hpp"

namespace raster_core {

struct PreparedMesh {
    gui_core::TextureId texture_id;
    std::vector<std::uint32_t> indices;
    std::vector<mesh::PreparedVertex> vertices;
};

namespace textures {

inline constexpr float kFloatMax = 3.4028235e38f;

// A colour as a pixel in the renderer's channel order (R and B swapped for BGRA), so that
// vertex colours and texels always agree.
inline std::uint32_t to_order(gui_core::Color32 c, bool bgra) {
    const std::uint32_t r = c.r, g = c.g, b = c.b, a = c.a;
    return bgra ? (b | (g << 8) | (r << 16) | (a << 24)) : (r | (g << 8) | (b << 16) | (a << 24));
}

// Copies the mesh, scales positions to device pixels, swaps R and B for BGRA, re-winds
// every triangle clockwise on screen and widens [mn, mx] by the scaled positions.
PreparedMesh prepare_mesh(bool bgra, float pixels_per_point, const gui_core::Mesh& mesh, gui_core::Pos2& mn,
                          gui_core::Pos2& mx);
// The same into `out`, whose arrays keep their capacity.
void prepare_mesh(bool bgra, float pixels_per_point, const gui_core::Mesh& mesh, gui_core::Pos2& mn, gui_core::Pos2& mx,
                  PreparedMesh& out);

// Whole triangles and every index naming a vertex.
bool mesh_is_well_formed(const gui_core::Mesh& mesh);

}  // namespace textures

namespace mesh {

// Draws the prepared mesh into the target inside clip (min x, min y, max x, max y, target
// pixels), positions shifted by the offset. Writes only target pixels inside the clip.
void render_mesh(SimdLevel level, const texture::TextureMap& textures, SurfaceBuffer target, const float clip[4],
                 const PreparedMesh& mesh, float offset_x, float offset_y, bool solid_colour, bool rectangles,
                 Precision precision);

// The same drawing with its writes cut to `window` (target pixels, x1 and y1 exclusive): the
// pixels inside it are those of the whole draw, the others are left alone. The sink, when
// given, is told each drawing step with the box it may write, whether or not it reaches the
// window (an empty window only reports).
void render_mesh(SimdLevel level, const texture::TextureMap& textures, SurfaceBuffer target, const float clip[4],
                 const PreparedMesh& mesh, float offset_x, float offset_y, bool solid_colour, bool rectangles,
                 Precision precision, const Clip64& window, const JobSink* sink);
// The same with several windows apart from each other, in one pass over the steps; given the
// steps a pass over the same mesh, clip and offsets reported (in order: all of them, or those
// that may reach a window), it visits only those whose box reaches a window, paired as reported.
void render_mesh(SimdLevel level, const texture::TextureMap& textures, SurfaceBuffer target, const float clip[4],
                 const PreparedMesh& mesh, float offset_x, float offset_y, bool solid_colour, bool rectangles,
                 Precision precision, const Clip64* windows, std::size_t window_count, const JobSink* sink,
                 const JobRecord* jobs = nullptr, std::size_t job_count = 0);

}  // namespace mesh

}  // namespace raster_core
