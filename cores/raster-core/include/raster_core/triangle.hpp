// Triangle setup records of the mesh rasteriser: plain data shared by every kernel level.
#pragma once

#include <cstddef>
#include <cstdint>

namespace raster_core::mesh {

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;
};

// One vertex of a prepared mesh: device pixels, normalised texture coordinates and a
// premultiplied colour in the renderer's channel order (20 bytes, no padding).
struct PreparedVertex {
    float x, y, u, v;
    std::uint32_t colour;
};
static_assert(sizeof(PreparedVertex) == 20);

struct Clip64 {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
};

// One drawing step of the mesh rasteriser, as it decided it: the triangles from index `first`
// on (3, or 6 drawn as one rectangle), and a box of target pixels holding every pixel the step
// may write (the whole clip for a vertex that is not a number).
struct JobRecord {
    std::size_t first = 0;
    std::size_t count = 0;
    Clip64 box;
};

// Told every step in drawing order, drawn or not. Plain data: every kernel level calls it.
// A pass given a sink starts at index `from` (which must be where a whole pass starts a step or
// moves on past one: it takes the same steps from there) and ends once `*stop` is set.
struct JobSink {
    void (*emit)(void* context, const JobRecord& job) = nullptr;
    void* context = nullptr;
    std::size_t from = 0;
    const bool* stop = nullptr;
};

struct TriangleJob {
    Clip64 clip;
    float c0[4], c1[4], c2[4];
    Vec2f p0, p1, p2;
    Vec2f uv0, uv1, uv2;
    float bounds[4];  // min x, min y, max x, max y
    std::uint32_t texel = 0xffffffffu;
    std::uint32_t flat = 0xffffffffu;
    std::uint32_t solid = 0xffffffffu;
};

struct Edge {
    std::int64_t x_step = 0;
    std::int64_t y_step = 0;
    std::int64_t value = 0;  // at the sampling point of the bounding box's first pixel
};

struct TriangleSetup {
    bool valid = false;
    std::int64_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // max exclusive
    float inv_area = 0.0f;
    Edge edges[3];  // 1->2 (weight of vertex 0), 2->0, 0->1
    std::int8_t bias[3] = {0, 0, 0};
};

// Floor division by an edge's x step, once per row the edge is tested on. A 128-bit
// reciprocal makes each division two multiplies, but costs a 128-bit division to set up,
// more than the processor's own divisions of a triangle a few rows high: such a one divides
// directly. Every way gives n / d exactly.
struct EdgeDivider {
    std::uint64_t d = 1;
    unsigned __int128 multiplier = 0;  // 0: d is a power of two (divide by shifting) or divided directly
    unsigned shift = 0;
    bool direct = false;
};

// Up to this many rows, a triangle's edges are divided directly.
inline constexpr std::int64_t kDirectDivisionRows = 16;

struct RowSpan {
    bool valid = false;
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

template <int K>
struct AttributeGradients {
    float value[K];
    float x_step[K];
    float y_step[K];
};

enum class Precision : std::uint8_t { Fine, Coarse };

TriangleSetup setup_triangle(Precision precision, const Clip64& clip, Vec2f p0, Vec2f p1, Vec2f p2);
void edge_dividers(const TriangleSetup& setup, EdgeDivider out[3]);
AttributeGradients<4> interpolate_colour_at(const Edge edges[3], const float c0[4], const float c1[4],
                                            const float c2[4], float inv_area);
AttributeGradients<2> interpolate_at(const Edge edges[3], Vec2f uv0, Vec2f uv1, Vec2f uv2, float inv_area);

// Floor of n / d.d, and the span of a row: the pixels [first, end) of the row's len whose
// edge values (values, stepping by x_steps a pixel) are all at least 0. Called for every row
// of every triangle, so inlined into each kernel level; static and free of library templates,
// so that no level's copy, built for its instruction set, stands in for another's.
static inline std::uint64_t divide(const EdgeDivider& d, std::uint64_t n) {
    if (d.direct) return n / d.d;
    if (d.multiplier == 0) return n >> d.shift;
    const auto hi = static_cast<std::uint64_t>(d.multiplier >> 64);
    const auto lo = static_cast<std::uint64_t>(d.multiplier);
    const unsigned __int128 t =
        static_cast<unsigned __int128>(n) * hi + ((static_cast<unsigned __int128>(n) * lo) >> 64);
    return static_cast<std::uint64_t>(t >> 64);
}

static inline RowSpan row_span(const std::int64_t x_steps[3], const std::int64_t values[3], std::uint64_t len,
                               const EdgeDivider dividers[3]) {
    std::uint64_t lo = 0;
    std::uint64_t hi = ~std::uint64_t{0};
    for (int e = 0; e < 3; ++e) {
        const std::int64_t v = values[e];
        const std::int64_t s = x_steps[e];
        if (v >= 0) {
            if (s >= 0) continue;
            const std::uint64_t end = divide(dividers[e], static_cast<std::uint64_t>(v)) + 1;
            if (end < hi) hi = end;
        } else {
            if (s <= 0) return RowSpan{};
            const std::uint64_t n = ~static_cast<std::uint64_t>(v) + 1;
            std::uint64_t q = divide(dividers[e], n);
            if (q * dividers[e].d != n) ++q;
            if (q > lo) lo = q;
        }
    }
    if (len < hi) hi = len;
    RowSpan r;
    r.valid = lo < hi;
    r.first = lo;
    r.end = hi;
    return r;
}

// Fixed-point value of a coordinate: times the scale, truncated, saturating; NaN gives 0.
std::int64_t to_fixed(float v, int shift);

}  // namespace raster_core::mesh

namespace raster_core::raster::rect {

struct RectVertex {
    mesh::Vec2f pos;
    mesh::Vec2f uv;
    std::uint32_t colour;
};

// Whether two consecutive triangles form one axis-aligned rectangle with an
// unrotated, unmirrored texture mapping and one colour.
bool quad_as_rect(const float bounds[4], const RectVertex first[3], const RectVertex second[3]);

}  // namespace raster_core::raster::rect
