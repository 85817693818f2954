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

// Copies the mesh, scales positions to device pixels, swaps R and B for BGRA, re-winds
// every triangle clockwise on screen and widens [mn, mx] by the scaled positions.
PreparedMesh prepare_mesh(bool bgra, float pixels_per_point, const gui_core::Mesh& mesh, gui_core::Pos2& mn,
                          gui_core::Pos2& mx);

// Whole triangles and every index naming a vertex.
bool mesh_is_well_formed(const gui_core::Mesh& mesh);

}  // namespace textures

namespace mesh {

// Draws the prepared mesh into the target inside clip (min x, min y, max x, max y, target
// pixels), positions shifted by the offset. Writes only target pixels inside the clip.
void render_mesh(SimdLevel level, const texture::TextureMap& textures, SurfaceBuffer target, const float clip[4],
                 const PreparedMesh& mesh, float offset_x, float offset_y, bool solid_colour, bool rectangles,
                 Precision precision);

}  // namespace mesh

}  // namespace raster_core
