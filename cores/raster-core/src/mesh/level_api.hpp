// Entry points of the mesh rasteriser at each kernel level (plain-data arguments only).
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster_core/texture.hpp"
#include "raster_core/triangle.hpp"

namespace raster_core::mesh {

struct LevelTarget {
    std::uint32_t* pixels;
    std::uint64_t width;
    std::uint64_t height;
    const Clip64* windows;  // only pixels inside these (apart from each other) are written
    std::size_t window_count;
    const JobSink* sink;  // optional
    // Optional: the steps an earlier pass over the same mesh, clip and offset reported, in
    // order; only those whose box reaches a window are drawn, their pairing as recorded.
    const JobRecord* jobs;
    std::size_t job_count;
};

#define RASTER_DECLARE_MESH_LEVEL(ns)                                                                             \
    namespace ns {                                                                                                \
    void render_mesh(const texture::TexView& tex, const LevelTarget& target, const float clip[4],                 \
                     const PreparedVertex* vertices, std::size_t vertex_count, const std::uint32_t* indices,      \
                     std::size_t index_count, float offset_x, float offset_y, bool solid_colour, bool rectangles, \
                     Precision precision);                                                                        \
    }

RASTER_DECLARE_MESH_LEVEL(level0)
RASTER_DECLARE_MESH_LEVEL(sse41)
RASTER_DECLARE_MESH_LEVEL(avx2)

#undef RASTER_DECLARE_MESH_LEVEL

}  // namespace raster_core::mesh
