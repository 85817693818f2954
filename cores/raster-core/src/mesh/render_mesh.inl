// The mesh rasteriser, built once per kernel level: the including file defines
// RASTER_LEVEL_NS (the namespace of its level) before including this file, and is
// compiled for that level's instruction set. Every level runs this same source, so
// every level takes the same decisions and performs the same float operations in the
// same order; only the row kernels of color::RASTER_LEVEL_NS differ in width.
//
// Nothing here may instantiate a template or an inline function of external linkage
// that another level also instantiates (the linker would keep one copy, built for any
// of the instruction sets). Hence the static helpers and the plain-data arguments.

#include <cstddef>
#include <cstdint>

#include "color/kernels.hpp"
#include "mesh/level_api.hpp"
#include "raster_core/pixel.hpp"
#include "raster_core/triangle.hpp"
#include "sample_impl.hpp"

namespace raster_core::mesh::RASTER_LEVEL_NS {
namespace {

namespace kern = raster_core::color::RASTER_LEVEL_NS;
using color::channel;
using color::float_to_byte;
using color::mul255;
using color::pack;
using color::source_over;
using color::tint;
using texture::TexView;

inline std::int64_t sat_i64(float f) {
    if (__builtin_isnan(f)) return 0;
    if (f >= 9.2233720368547758e18f) return INT64_MAX;
    if (f <= -9.2233720368547758e18f) return INT64_MIN;
    return static_cast<std::int64_t>(f);
}

inline std::uint64_t sat_u64(float f) {
    if (!(f > 0.0f)) return 0;
    if (f >= 1.8446744073709552e19f) return UINT64_MAX;
    return static_cast<std::uint64_t>(f);
}

inline std::int64_t min64(std::int64_t a, std::int64_t b) { return a < b ? a : b; }
inline std::int64_t max64(std::int64_t a, std::int64_t b) { return a > b ? a : b; }
inline float absf(float a) { return a < 0.0f ? -a : a; }
inline float frac(float a) { return a - __builtin_floorf(a); }

inline void widen(float v, float& mn, float& mx) {
    if (v != v) return;
    if (v < mn) mn = v;
    if (v > mx) mx = v;
}

inline void to_fraction(std::uint32_t p, float out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(channel(p, k)) / 255.0f;
}

struct Target {
    std::uint32_t* pixels;
    std::uint64_t width;
};

// Walks the rows of a valid setup; row(y, span) is called for every row, covered or not.
template <typename Row>
inline void walk_rows(const TriangleSetup& s, const EdgeDivider d[3], Row&& row) {
    std::int64_t v[3] = {s.edges[0].value, s.edges[1].value, s.edges[2].value};
    const std::int64_t xs[3] = {s.edges[0].x_step, s.edges[1].x_step, s.edges[2].x_step};
    const auto len = static_cast<std::uint64_t>(s.max_x - s.min_x);
    for (std::int64_t y = s.min_y; y < s.max_y; ++y) {
        const std::int64_t biased[3] = {v[0] + s.bias[0], v[1] + s.bias[1], v[2] + s.bias[2]};
        row(y, row_span(xs, biased, len, d));
        for (int e = 0; e < 3; ++e)
            v[e] = static_cast<std::int64_t>(static_cast<std::uint64_t>(v[e]) +
                                             static_cast<std::uint64_t>(s.edges[e].y_step));
    }
}

inline std::uint32_t* span_start(const Target& t, std::int64_t y, const TriangleSetup& s, std::uint64_t lo) {
    return t.pixels + static_cast<std::uint64_t>(y) * t.width + static_cast<std::uint64_t>(s.min_x) + lo;
}

inline bool prepare(const TriangleJob& job, Precision precision, TriangleSetup& s, EdgeDivider d[3]) {
    s = setup_triangle(precision, job.clip, job.p0, job.p1, job.p2);
    if (!s.valid) return false;
    edge_dividers(s, d);
    return true;
}

void solid_triangle(const Target& t, const TriangleJob& job, Precision precision) {
    TriangleSetup s;
    EdgeDivider d[3];
    if (!prepare(job, precision, s, d)) return;
    const std::uint32_t colour = job.solid;
    const bool opaque = color::alpha(colour) == 255;
    walk_rows(s, d, [&](std::int64_t y, const RowSpan& sp) {
        if (!sp.valid) return;
        std::uint32_t* p = span_start(t, y, s, sp.first);
        if (opaque) kern::fill_span(p, sp.end - sp.first, colour);
        else kern::blend_span(p, sp.end - sp.first, colour);
    });
}

void shaded_triangle(const Target& t, const TriangleJob& job, Precision precision, bool opaque) {
    TriangleSetup s;
    EdgeDivider d[3];
    if (!prepare(job, precision, s, d)) return;
    const AttributeGradients<4> g = interpolate_colour_at(s.edges, job.c0, job.c1, job.c2, s.inv_area);
    float row[4] = {g.value[0], g.value[1], g.value[2], g.value[3]};
    const std::uint32_t texel = job.texel;
    walk_rows(s, d, [&](std::int64_t y, const RowSpan& sp) {
        if (sp.valid) {
            const float lo = static_cast<float>(sp.first);
            color::ShadeState st;
            for (int k = 0; k < 4; ++k) {
                st.colour[k] = row[k] + lo * g.x_step[k];
                st.step[k] = g.x_step[k];
            }
            std::uint32_t* p = span_start(t, y, s, sp.first);
            const std::uint64_t n = sp.end - sp.first;
            if (opaque) {
                for (std::uint64_t i = 0; i < n; ++i) {
                    p[i] = pack(mul255(channel(texel, 0), float_to_byte(st.colour[0])),
                                mul255(channel(texel, 1), float_to_byte(st.colour[1])),
                                mul255(channel(texel, 2), float_to_byte(st.colour[2])),
                                mul255(channel(texel, 3), float_to_byte(st.colour[3])));
                    for (int k = 0; k < 4; ++k) st.colour[k] += st.step[k];
                }
            } else {
                kern::shade_blend_row(texel, st, p, n);
            }
        }
        for (int k = 0; k < 4; ++k) row[k] += g.y_step[k];
    });
}

void flat_textured_triangle(const Target& t, const TexView& tex, const TriangleJob& job, Precision precision) {
    TriangleSetup s;
    EdgeDivider d[3];
    if (!prepare(job, precision, s, d)) return;
    const AttributeGradients<2> g = interpolate_at(s.edges, job.uv0, job.uv1, job.uv2, s.inv_area);
    float row[2] = {g.value[0], g.value[1]};
    const std::uint32_t flat = job.flat;
    walk_rows(s, d, [&](std::int64_t y, const RowSpan& sp) {
        if (sp.valid) {
            const float lo = static_cast<float>(sp.first);
            float u = row[0] + lo * g.x_step[0];
            float v = row[1] + lo * g.x_step[1];
            std::uint32_t* p = span_start(t, y, s, sp.first);
            const std::uint64_t n = sp.end - sp.first;
            for (std::uint64_t i = 0; i < n; ++i) {
                p[i] = source_over(tint(texture::impl::sample(tex, u, v), flat), p[i]);
                u += g.x_step[0];
                v += g.x_step[1];
            }
        }
        row[0] += g.y_step[0];
        row[1] += g.y_step[1];
    });
}

// The general filler: interpolated colour times a texel sampled at every pixel.
void textured_triangle(const Target& t, const TexView& tex, const TriangleJob& job, Precision precision) {
    TriangleSetup s;
    EdgeDivider d[3];
    if (!prepare(job, precision, s, d)) return;
    const AttributeGradients<4> gc = interpolate_colour_at(s.edges, job.c0, job.c1, job.c2, s.inv_area);
    const AttributeGradients<2> gt = interpolate_at(s.edges, job.uv0, job.uv1, job.uv2, s.inv_area);
    float crow[4] = {gc.value[0], gc.value[1], gc.value[2], gc.value[3]};
    float trow[2] = {gt.value[0], gt.value[1]};
    walk_rows(s, d, [&](std::int64_t y, const RowSpan& sp) {
        if (sp.valid) {
            const float lo = static_cast<float>(sp.first);
            float c[4];
            for (int k = 0; k < 4; ++k) c[k] = crow[k] + lo * gc.x_step[k];
            float u = trow[0] + lo * gt.x_step[0];
            float v = trow[1] + lo * gt.x_step[1];
            std::uint32_t* p = span_start(t, y, s, sp.first);
            const std::uint64_t n = sp.end - sp.first;
            for (std::uint64_t i = 0; i < n; ++i) {
                const std::uint32_t texel = texture::impl::sample(tex, u, v);
                const std::uint32_t src = pack(
                    mul255(channel(texel, 0), float_to_byte(c[0])), mul255(channel(texel, 1), float_to_byte(c[1])),
                    mul255(channel(texel, 2), float_to_byte(c[2])), mul255(channel(texel, 3), float_to_byte(c[3])));
                p[i] = source_over(src, p[i]);
                for (int k = 0; k < 4; ++k) c[k] += gc.x_step[k];
                u += gt.x_step[0];
                v += gt.x_step[1];
            }
        }
        for (int k = 0; k < 4; ++k) crow[k] += gc.y_step[k];
        trow[0] += gt.y_step[0];
        trow[1] += gt.y_step[1];
    });
}

// Pixels whose centres lie in (min, max] on both axes, cut to the clip.
inline bool rect_pixels(const TriangleJob& job, std::int64_t& x0, std::int64_t& y0, std::int64_t& x1,
                        std::int64_t& y1) {
    x0 = max64(job.clip.x0, sat_i64(job.bounds[0] + 0.5f));
    y0 = max64(job.clip.y0, sat_i64(job.bounds[1] + 0.5f));
    x1 = min64(job.clip.x1, sat_i64(job.bounds[2] + 0.5f));
    y1 = min64(job.clip.y1, sat_i64(job.bounds[3] + 0.5f));
    return x0 < x1 && y0 < y1;
}

void solid_rect(const Target& t, const TriangleJob& job) {
    std::int64_t x0, y0, x1, y1;
    if (!rect_pixels(job, x0, y0, x1, y1)) return;
    const auto n = static_cast<std::uint64_t>(x1 - x0);
    const bool opaque = color::alpha(job.solid) == 255;
    for (std::int64_t y = y0; y < y1; ++y) {
        std::uint32_t* p = t.pixels + static_cast<std::uint64_t>(y) * t.width + static_cast<std::uint64_t>(x0);
        if (opaque) kern::fill_span(p, n, job.solid);
        else kern::blend_span(p, n, job.solid);
    }
}

void textured_rect(const Target& t, const TexView& tex, const TriangleJob& job) {
    std::int64_t x0, y0, x1, y1;
    if (!rect_pixels(job, x0, y0, x1, y1)) return;
    const float minx = job.bounds[0], miny = job.bounds[1], maxx = job.bounds[2], maxy = job.bounds[3];
    float umin = __builtin_inff(), umax = -__builtin_inff(), vmin = __builtin_inff(), vmax = -__builtin_inff();
    widen(job.uv0.x, umin, umax);
    widen(job.uv1.x, umin, umax);
    widen(job.uv2.x, umin, umax);
    widen(job.uv0.y, vmin, vmax);
    widen(job.uv1.y, vmin, vmax);
    widen(job.uv2.y, vmin, vmax);
    const float du = (umax - umin) / (maxx - minx);
    const float dv = (vmax - vmin) / (maxy - miny);
    const float ox = static_cast<float>(x0) - minx;
    const float oy = static_cast<float>(y0) - miny;
    const float us = (umin + (ox > 0.0f ? ox : 0.0f) * du) + 0.5f * du;
    const float vs = (vmin + (oy > 0.0f ? oy : 0.0f) * dv) + 0.5f * dv;
    const float wf = tex.width_f, hf = tex.height_f;
    const auto w = static_cast<std::uint64_t>(x1 - x0);
    const auto h = static_cast<std::uint64_t>(y1 - y0);
    const bool aligned = absf(du * wf - 1.0f) < 0.01f && absf(frac(us * wf) - 0.5f) < 0.01f &&
                         absf(dv * hf - 1.0f) < 0.01f && sat_u64(umax * wf) < tex.width &&
                         absf(frac(vs * hf) - 0.5f) < 0.01f && sat_u64(vmax * hf) < tex.height;
    if (aligned) {
        const std::int32_t P = texture::impl::sat_i32(us * wf);
        const std::int32_t Q = texture::impl::sat_i32(vs * hf);
        // A run that would leave the texture is sampled instead of copied.
        if (P >= 0 && Q >= 0 && static_cast<std::uint64_t>(P) + w <= tex.width &&
            static_cast<std::uint64_t>(Q) + h <= tex.height) {
            for (std::uint64_t i = 0; i < h; ++i) {
                const std::uint32_t* src =
                    tex.texels + (static_cast<std::uint64_t>(Q) + i) * tex.width + static_cast<std::uint64_t>(P);
                std::uint32_t* dst =
                    t.pixels + (static_cast<std::uint64_t>(y0) + i) * t.width + static_cast<std::uint64_t>(x0);
                kern::tint_blend_row(src, job.flat, dst, w);
            }
            return;
        }
    }
    float v = vs;
    for (std::uint64_t i = 0; i < h; ++i) {
        std::uint32_t* dst = t.pixels + (static_cast<std::uint64_t>(y0) + i) * t.width + static_cast<std::uint64_t>(x0);
        float u = us;
        for (std::uint64_t x = 0; x < w; ++x) {
            dst[x] = source_over(tint(texture::impl::sample(tex, u, v), job.flat), dst[x]);
            u += du;
        }
        v += dv;
    }
}

inline bool same_uv(Vec2f a, Vec2f b) { return a.x == b.x && a.y == b.y; }

}  // namespace

void render_mesh(const TexView& tex, const LevelTarget& target, const float clip[4], const PreparedVertex* vertices,
                 std::size_t vertex_count, const std::uint32_t* indices, std::size_t index_count, float offset_x,
                 float offset_y, bool solid_colour, bool rectangles, Precision precision) {
    if (vertex_count == 0 || index_count == 0) return;
    const auto W = static_cast<std::int64_t>(target.width);
    const auto H = static_cast<std::int64_t>(target.height);
    Clip64 c;
    c.x0 = min64(max64(sat_i64(clip[0]), 0), W);
    c.y0 = min64(max64(sat_i64(clip[1]), 0), H);
    c.x1 = min64(max64(sat_i64(__builtin_ceilf(clip[2])), 0), W);
    c.y1 = min64(max64(sat_i64(__builtin_ceilf(clip[3])), 0), H);
    if (!(c.x0 < c.x1 && c.y0 < c.y1)) return;
    const Target t{target.pixels, target.width};

    auto vertex_at = [&](std::size_t i, Vec2f& pos) -> const PreparedVertex& {
        const PreparedVertex& v = vertices[indices[i]];
        pos = Vec2f{v.x + offset_x, v.y + offset_y};
        return v;
    };

    std::size_t i = 0;
    while (i + 2 < index_count) {
        TriangleJob job;
        job.clip = c;
        const PreparedVertex& v0 = vertex_at(i, job.p0);
        const PreparedVertex& v1 = vertex_at(i + 1, job.p1);
        const PreparedVertex& v2 = vertex_at(i + 2, job.p2);
        float minx = __builtin_inff(), maxx = -__builtin_inff(), miny = __builtin_inff(), maxy = -__builtin_inff();
        widen(job.p0.x, minx, maxx);
        widen(job.p1.x, minx, maxx);
        widen(job.p2.x, minx, maxx);
        widen(job.p0.y, miny, maxy);
        widen(job.p1.y, miny, maxy);
        widen(job.p2.y, miny, maxy);
        if (!(maxx - minx > 0.0f) || !(maxy - miny > 0.0f)) {
            i += 3;
            continue;
        }
        job.bounds[0] = minx;
        job.bounds[1] = miny;
        job.bounds[2] = maxx;
        job.bounds[3] = maxy;
        to_fraction(v0.colour, job.c0);
        to_fraction(v1.colour, job.c1);
        to_fraction(v2.colour, job.c2);
        job.uv0 = Vec2f{v0.u, v0.v};
        job.uv1 = Vec2f{v1.u, v1.v};
        job.uv2 = Vec2f{v2.u, v2.v};

        std::size_t consumed = 3;
        auto forms_rect = [&]() {
            if (!rectangles || i + 6 > index_count) return false;
            raster::rect::RectVertex a[3], b[3];
            const PreparedVertex* va[3] = {&v0, &v1, &v2};
            const Vec2f pa[3] = {job.p0, job.p1, job.p2};
            for (int k = 0; k < 3; ++k) {
                a[k] = raster::rect::RectVertex{pa[k], Vec2f{va[k]->u, va[k]->v}, va[k]->colour};
                Vec2f pb;
                const PreparedVertex& vb = vertex_at(i + 3 + static_cast<std::size_t>(k), pb);
                b[k] = raster::rect::RectVertex{pb, Vec2f{vb.u, vb.v}, vb.colour};
            }
            return raster::rect::quad_as_rect(job.bounds, a, b);
        };

        const bool uniform_uv = same_uv(job.uv0, job.uv1) && same_uv(job.uv0, job.uv2);
        const bool uniform_colour = v0.colour == v1.colour && v0.colour == v2.colour;
        if (!solid_colour) {
            textured_triangle(t, tex, job, precision);
        } else if (uniform_uv) {
            job.texel = texture::impl::sample(tex, job.uv0.x, job.uv0.y);
            if (uniform_colour) {
                job.flat = v0.colour;
                float texel_fraction[4];
                to_fraction(job.texel, texel_fraction);
                std::uint32_t b[4];
                for (int k = 0; k < 4; ++k) b[k] = float_to_byte(texel_fraction[k] * job.c0[k]);
                job.solid = pack(b[0], b[1], b[2], b[3]);
                if (forms_rect()) {
                    solid_rect(t, job);
                    consumed = 6;
                } else {
                    solid_triangle(t, job, precision);
                }
            } else {
                const bool opaque = color::alpha(job.texel) == 255 && color::alpha(v0.colour) == 255 &&
                                    color::alpha(v1.colour) == 255 && color::alpha(v2.colour) == 255;
                shaded_triangle(t, job, precision, opaque);
            }
        } else if (uniform_colour) {
            job.flat = v0.colour;
            if (forms_rect()) {
                textured_rect(t, tex, job);
                consumed = 6;
            } else {
                flat_textured_triangle(t, tex, job, precision);
            }
        } else {
            textured_triangle(t, tex, job, precision);
        }
        i += consumed;
    }
}

}  // namespace raster_core::mesh::RASTER_LEVEL_NS
