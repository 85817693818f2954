/*
 * Turns a GUI mesh into vertices in pixels with one winding, and passes such a mesh to the
 * rasteriser built for a given SIMD level. Preparation reads vertices through the indices
 * unchecked, so the well-formedness test has to pass first. The drawing overloads funnel into the
 * last one: the first makes the whole target the window, the next wraps a single window as a list
 * of one, and the last finds the texture and picks the kernel.
 */
#include <cmath>
#include <utility>

#include "grow.hpp"
#include "mesh/level_api.hpp"
#include "raster_core/mesh.hpp"

namespace raster_core {

namespace textures {

// A mesh without indices passes, since 0 is a multiple of 3 and the loop finds nothing to reject.
bool mesh_is_well_formed(const gui_core::Mesh& mesh) {
    if (mesh.indices.size() % 3 != 0) return false;
    const std::size_t n = mesh.vertices.size();
    for (std::uint32_t i : mesh.indices)
        if (i >= n) return false;
    return true;
}

PreparedMesh prepare_mesh(bool bgra, float pixels_per_point, const gui_core::Mesh& mesh, gui_core::Pos2& mn,
                          gui_core::Pos2& mx) {
    PreparedMesh out;
    prepare_mesh(bgra, pixels_per_point, mesh, mn, mx, out);
    return out;
}

// Widens `mn` and `mx` rather than setting them, so the caller seeds them with huge and hugely
// negative values. `out` is overwritten in full but keeps its storage, which lets an earlier
// mesh's arrays be used again.
void prepare_mesh(bool bgra, float pixels_per_point, const gui_core::Mesh& mesh, gui_core::Pos2& mn, gui_core::Pos2& mx,
                  PreparedMesh& out) {
    out.texture_id = mesh.texture_id;
    reserve_doubling(out.indices, mesh.indices.size());
    reserve_doubling(out.vertices, mesh.vertices.size());
    out.indices.assign(mesh.indices.begin(), mesh.indices.end());
    out.vertices.resize(mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const gui_core::Vertex& v = mesh.vertices[i];
        mesh::PreparedVertex& p = out.vertices[i];
        p.x = v.pos.x * pixels_per_point;
        p.y = v.pos.y * pixels_per_point;
        p.u = v.uv.x;
        p.v = v.uv.y;
        p.colour = to_order(v.color, bgra);
        // The axes are tested apart, so a vertex with one NaN coordinate still counts on the other
        // axis. Minimum and maximum are both compared, as the first vertex has to set both.
        if (!std::isnan(p.x)) {
            if (p.x < mn.x) mn.x = p.x;
            if (p.x > mx.x) mx.x = p.x;
        }
        if (!std::isnan(p.y)) {
            if (p.y < mn.y) mn.y = p.y;
            if (p.y > mx.y) mx.y = p.y;
        }
    }
    // Clockwise on screen (y down) is the winding the triangle setup accepts.
    for (std::size_t t = 0; t + 2 < out.indices.size(); t += 3) {
        const mesh::PreparedVertex& p0 = out.vertices[out.indices[t]];
        const mesh::PreparedVertex& p1 = out.vertices[out.indices[t + 1]];
        const mesh::PreparedVertex& p2 = out.vertices[out.indices[t + 2]];
        const float e1x = p1.x - p0.x, e1y = p1.y - p0.y;
        const float e2x = p2.x - p0.x, e2y = p2.y - p0.y;
        // The difference of the products is twice the signed area. For (0,0), (0,4), (4,0) it
        // compares 4*4 > 0*0 and swaps, giving (0,0), (4,0), (0,4), whose area is positive in
        // setup_triangle. Triangles of no area keep their order.
        if (e1y * e2x > e1x * e2y) std::swap(out.indices[t + 1], out.indices[t + 2]);
    }
}

}  // namespace textures

namespace mesh {

void render_mesh(SimdLevel level, const texture::TextureMap& textures, SurfaceBuffer target, const float clip[4],
                 const PreparedMesh& mesh, float offset_x, float offset_y, bool solid_colour, bool rectangles,
                 Precision precision) {
    const Clip64 whole{0, 0, static_cast<std::int64_t>(target.width), static_cast<std::int64_t>(target.height)};
    render_mesh(level, textures, target, clip, mesh, offset_x, offset_y, solid_colour, rectangles, precision, whole,
                nullptr);
}

void render_mesh(SimdLevel level, const texture::TextureMap& textures, SurfaceBuffer target, const float clip[4],
                 const PreparedMesh& mesh, float offset_x, float offset_y, bool solid_colour, bool rectangles,
                 Precision precision, const Clip64& window, const JobSink* sink) {
    // Null jobs with a count of 0 mean that no recorded steps are replayed.
    render_mesh(level, textures, target, clip, mesh, offset_x, offset_y, solid_colour, rectangles, precision, &window,
                1, sink, nullptr, 0);
}

void render_mesh(SimdLevel level, const texture::TextureMap& textures, SurfaceBuffer target, const float clip[4],
                 const PreparedMesh& mesh, float offset_x, float offset_y, bool solid_colour, bool rectangles,
                 Precision precision, const Clip64* windows, std::size_t window_count, const JobSink* sink,
                 const JobRecord* jobs, std::size_t job_count) {
    if (mesh.vertices.empty() || mesh.indices.empty() || textures.empty()) return;
    const auto it = textures.find(mesh.texture_id);
    // A mesh whose texture is unknown draws nothing and reports no error.
    if (it == textures.end()) return;
    const texture::TexView tex = it->second.view();
    const LevelTarget t{target.pixels, target.width, target.height, windows, window_count, sink, jobs, job_count};
    const auto* v = mesh.vertices.data();
    const auto* idx = mesh.indices.data();
    const std::size_t nv = mesh.vertices.size(), ni = mesh.indices.size();
    // The level is taken as given: the caller must pass one that the processor supports, as the
    // Renderer constructors ensure by detecting it.
    switch (level) {
        case SimdLevel::Avx2:
            return avx2::render_mesh(tex, t, clip, v, nv, idx, ni, offset_x, offset_y, solid_colour, rectangles,
                                     precision);
        case SimdLevel::Sse41:
            return sse41::render_mesh(tex, t, clip, v, nv, idx, ni, offset_x, offset_y, solid_colour, rectangles,
                                      precision);
        case SimdLevel::Scalar:
            return level0::render_mesh(tex, t, clip, v, nv, idx, ni, offset_x, offset_y, solid_colour, rectangles,
                                       precision);
    }
}

}  // namespace mesh
}  // namespace raster_core
