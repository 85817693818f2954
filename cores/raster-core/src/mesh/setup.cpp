// Triangle setup, exact row coverage and attribute gradients: one version that every
// kernel level calls, so that all levels take the same decisions.
#include <algorithm>
#include <cmath>
#include <limits>

#include "raster_core/triangle.hpp"

namespace raster_core::mesh {
namespace {

// Wrapping 64-bit arithmetic: coordinates far outside any window must not be undefined
// behaviour, only wrong pixels outside the layer (which the clip never lets through).
inline std::int64_t wadd(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t wsub(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t wmul(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
inline std::int64_t wshl(std::int64_t a, int s) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << s);
}
// Should `lo` exceed `hi`, the result is `hi`; std::clamp would be undefined there.
inline std::int64_t clamp_to(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::min(std::max(v, lo), hi); }

// Bias 0 for an edge running downwards or horizontally towards smaller x; -1 otherwise.
inline std::int8_t fill_bias(std::int64_t dx, std::int64_t dy) { return (dy > 0 || (dy == 0 && dx < 0)) ? 0 : -1; }

// Weights three vertex attributes at a point from two of its edge values, `r` being 1 / area. The
// third weight is what remains of 1, so the third edge value is not needed.
template <int K>
inline void evaluate(std::int64_t w0, std::int64_t w1, float r, const float* a0, const float* a1, const float* a2,
                     float* out) {
    const float l0 = static_cast<float>(w0) * r;
    const float l1 = static_cast<float>(w1) * r;
    const float l2 = (1.0f - l0) - l1;
    for (int k = 0; k < K; ++k) out[k] = (l0 * a0[k] + l1 * a1[k]) + l2 * a2[k];
}

// Takes the value at the point the edges stand on, then evaluates one pixel to the right and one
// pixel down; the differences are the steps.
template <int K>
AttributeGradients<K> gradients(const Edge e[3], const float* a0, const float* a1, const float* a2, float r) {
    AttributeGradients<K> g;
    evaluate<K>(e[0].value, e[1].value, r, a0, a1, a2, g.value);
    float t[K];
    evaluate<K>(wadd(e[0].value, e[0].x_step), wadd(e[1].value, e[1].x_step), r, a0, a1, a2, t);
    for (int k = 0; k < K; ++k) g.x_step[k] = t[k] - g.value[k];
    evaluate<K>(wadd(e[0].value, e[0].y_step), wadd(e[1].value, e[1].y_step), r, a0, a1, a2, t);
    for (int k = 0; k < K; ++k) g.y_step[k] = t[k] - g.value[k];
    return g;
}

}  // namespace

// Scales by 2^shift and truncates towards zero: with shift 2, 1.3 becomes 5 and -1.3 becomes -5.
// NaN gives 0 and values out of range saturate, because casting them would be undefined.
std::int64_t to_fixed(float v, int shift) {
    const float f = v * static_cast<float>(1 << shift);
    if (std::isnan(f)) return 0;
    if (f >= 9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::max();
    if (f <= -9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(f);
}

TriangleSetup setup_triangle(Precision precision, const Clip64& clip, Vec2f p0, Vec2f p1, Vec2f p2) {
    // Edge products grow with the square of the scale, so the coarse grid of quarter pixels leaves
    // far more headroom for large surfaces than 1/256 pixel.
    const int shift = precision == Precision::Fine ? 8 : 2;
    const std::int64_t scale = std::int64_t{1} << shift;
    const std::int64_t half = scale / 2;
    TriangleSetup s;
    const std::int64_t X0 = to_fixed(p0.x, shift), Y0 = to_fixed(p0.y, shift);
    const std::int64_t X1 = to_fixed(p1.x, shift), Y1 = to_fixed(p1.y, shift);
    const std::int64_t X2 = to_fixed(p2.x, shift), Y2 = to_fixed(p2.y, shift);
    const std::int64_t area = wsub(wmul(wsub(X1, X0), wsub(Y2, Y0)), wmul(wsub(X2, X0), wsub(Y1, Y0)));
    // Twice the area in grid units: anticlockwise triangles and those that collapse on the grid
    // end here, with `valid` not set.
    if (area < 1) return s;
    const std::int64_t min_X = std::min({X0, X1, X2}), max_X = std::max({X0, X1, X2});
    const std::int64_t min_Y = std::min({Y0, Y1, Y2}), max_Y = std::max({Y0, Y1, Y2});
    // Bounds are in whole pixels, the maximum exclusive, judged by pixel centres. In fine
    // precision a right end of 5.25 is 1344, and (1344 + 128) >> 8 = 5: pixel 4 is the last, as
    // the centre of pixel 5 lies at 5.5.
    s.min_x = clamp_to(wsub(min_X, half) >> shift, clip.x0, clip.x1);
    s.max_x = clamp_to(wadd(max_X, half) >> shift, clip.x0, clip.x1);
    s.min_y = clamp_to(wsub(min_Y, half) >> shift, clip.y0, clip.y1);
    s.max_y = clamp_to(wadd(max_Y, half) >> shift, clip.y0, clip.y1);
    if (!(s.max_x - s.min_x >= 1 && s.max_y - s.min_y >= 1)) return s;
    // The centre of the box's first pixel, after clipping; the edge values start from this point.
    const std::int64_t sx = wadd(wmul(s.min_x, scale), half);
    const std::int64_t sy = wadd(wmul(s.min_y, scale), half);
    auto edge = [&](std::int64_t Xa, std::int64_t Ya, std::int64_t Xb, std::int64_t Yb) {
        Edge e;
        // Positive on the inner side of the edge. In coarse units (0,0), (16,0), (0,16) sampled at
        // (2,2) gives 192, 32 and 32, which sum to the area, 256.
        e.value = wadd(wadd(wsub(wmul(Xa, Yb), wmul(Xb, Ya)), wmul(sx, wsub(Ya, Yb))), wmul(sy, wsub(Xb, Xa)));
        e.x_step = wshl(wsub(Ya, Yb), shift);
        e.y_step = wshl(wsub(Xb, Xa), shift);
        return e;
    };
    // Edge i lies opposite vertex i, so its value times `inv_area` is that vertex's weight (192 /
    // 256 = 0.75 above). The interpolation relies on this order.
    s.edges[0] = edge(X1, Y1, X2, Y2);
    s.edges[1] = edge(X2, Y2, X0, Y0);
    s.edges[2] = edge(X0, Y0, X1, Y1);
    // Two triangles sharing an edge run along it in opposite directions, so one gets 0 and the
    // other -1, which settles who owns a centre exactly on it.
    s.bias[0] = fill_bias(wsub(X2, X1), wsub(Y2, Y1));
    s.bias[1] = fill_bias(wsub(X0, X2), wsub(Y0, Y2));
    s.bias[2] = fill_bias(wsub(X1, X0), wsub(Y1, Y0));
    s.inv_area = 1.0f / static_cast<float>(area);
    s.valid = true;
    return s;
}

// Prepares division by the size of each edge's x step: a shift for powers of two, a plain division
// when the box has few rows, otherwise a reciprocal that costs one division up front.
void edge_dividers(const TriangleSetup& setup, EdgeDivider out[3]) {
    const bool direct = setup.max_y - setup.min_y <= kDirectDivisionRows;
    for (int e = 0; e < 3; ++e) {
        const std::int64_t step = setup.edges[e].x_step;
        // Negated as unsigned, so that even the smallest 64-bit value has a magnitude.
        std::uint64_t d = step < 0 ? (~static_cast<std::uint64_t>(step) + 1) : static_cast<std::uint64_t>(step);
        // A horizontal edge has no x step; 1 avoids dividing by zero and counting the trailing
        // zeros of 0, which is undefined.
        if (d == 0) d = 1;
        EdgeDivider& div = out[e];
        div.d = d;
        div.direct = false;
        if ((d & (d - 1)) == 0) {
            div.multiplier = 0;
            div.shift = static_cast<unsigned>(__builtin_ctzll(d));
        } else if (direct) {
            div.multiplier = 0;
            div.shift = 0;
            div.direct = true;
        } else {
            // This is 2^128 / d rounded up, as d is no power of two here. The product with any
            // 64-bit n, shifted down by 128 bits, is exactly n / d rounded down.
            div.multiplier = (~static_cast<unsigned __int128>(0)) / d + 1;
            div.shift = 0;
        }
    }
}

// The values hold for the pixel the edges currently stand on, and `inv_area` must come from the
// same setup.
AttributeGradients<4> interpolate_colour_at(const Edge edges[3], const float c0[4], const float c1[4],
                                            const float c2[4], float inv_area) {
    return gradients<4>(edges, c0, c1, c2, inv_area);
}

AttributeGradients<2> interpolate_at(const Edge edges[3], Vec2f uv0, Vec2f uv1, Vec2f uv2, float inv_area) {
    const float a0[2] = {uv0.x, uv0.y}, a1[2] = {uv1.x, uv1.y}, a2[2] = {uv2.x, uv2.y};
    return gradients<2>(edges, a0, a1, a2, inv_area);
}

}  // namespace raster_core::mesh
