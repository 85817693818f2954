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
#include <vector>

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

// b / 255 for every byte b, the same floats the division gives: four divisions saved per vertex
// colour of every triangle drawn.
struct ByteFractions {
    float of[256];
    constexpr ByteFractions() : of() {
        for (int b = 0; b < 256; ++b) of[b] = static_cast<float>(b) / 255.0f;
    }
};
constexpr ByteFractions kByteFractions;

inline void to_fraction(std::uint32_t p, float out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = kByteFractions.of[channel(p, k)];
}

// The pixels and the window of them that may be written. A window smaller than the clip
// changes no decision: setup, spans and the attributes' stepping all start from the clip as
// they would for the whole target, and only the writing is cut, so every pixel inside the
// window comes out as a whole-target draw makes it.
struct Target {
    std::uint32_t* pixels;
    std::uint64_t width;
    Clip64 window;
};

// The windows a step's box reaches, in order: a triangle is set up once and walked in each.
struct Windows {
    std::uint32_t* pixels;
    std::uint64_t width;
    const Clip64* windows;
    std::size_t count;
    Clip64 box;

    template <typename F>
    void each(F&& f) const {
        for (std::size_t k = 0; k < count; ++k) {
            const Clip64& w = windows[k];
            if (box.x0 < w.x1 && w.x0 < box.x1 && box.y0 < w.y1 && w.y0 < box.y1) f(Target{pixels, width, w});
        }
    }
};

// The part [a, b) of a row's span inside the window, offsets from the setup's min x.
struct Cut {
    std::uint64_t a = 0, b = 0;
    bool empty() const { return a >= b; }
};

// Walks the rows of a valid setup down to the window's last row; row(y, span, cut) is called
// for every row, covered or not (the span invalid above the window, where only the row's
// attributes step on). Rows below the window carry nothing into pixels that are written.
template <typename Row>
inline void walk_rows(const Target& t, const TriangleSetup& s, const EdgeDivider d[3], Row&& row) {
    std::int64_t v[3] = {s.edges[0].value, s.edges[1].value, s.edges[2].value};
    const std::int64_t xs[3] = {s.edges[0].x_step, s.edges[1].x_step, s.edges[2].x_step};
    const auto len = static_cast<std::uint64_t>(s.max_x - s.min_x);
    const std::int64_t y_end = min64(s.max_y, t.window.y1);
    const std::int64_t cut_lo = t.window.x0 - s.min_x, cut_hi = t.window.x1 - s.min_x;
    for (std::int64_t y = s.min_y; y < y_end; ++y) {
        RowSpan sp;
        Cut cut;
        if (y >= t.window.y0) {
            const std::int64_t biased[3] = {v[0] + s.bias[0], v[1] + s.bias[1], v[2] + s.bias[2]};
            sp = row_span(xs, biased, len, d);
            if (sp.valid) {
                const std::int64_t a = max64(static_cast<std::int64_t>(sp.first), cut_lo);
                const std::int64_t b = min64(static_cast<std::int64_t>(sp.end), cut_hi);
                if (a < b) cut = Cut{static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b)};
            }
        }
        row(y, sp, cut);
        for (int e = 0; e < 3; ++e)
            v[e] = static_cast<std::int64_t>(static_cast<std::uint64_t>(v[e]) +
                                             static_cast<std::uint64_t>(s.edges[e].y_step));
    }
}

inline std::uint32_t* span_start(const Target& t, std::int64_t y, const TriangleSetup& s, std::uint64_t lo) {
    return t.pixels + static_cast<std::uint64_t>(y) * t.width + static_cast<std::uint64_t>(s.min_x) + lo;
}

void solid_triangle(const Windows& ws, const TriangleJob& job, Precision precision) {
    const TriangleSetup s = setup_triangle(precision, job.clip, job.p0, job.p1, job.p2);
    if (!s.valid) return;
    EdgeDivider d[3];
    edge_dividers(s, d);
    const std::uint32_t colour = job.solid;
    const bool opaque = color::alpha(colour) == 255;
    ws.each([&](const Target& t) {
        walk_rows(t, s, d, [&](std::int64_t y, const RowSpan&, const Cut& cut) {
            if (cut.empty()) return;
            std::uint32_t* p = span_start(t, y, s, cut.a);
            if (opaque) kern::fill_span(p, cut.b - cut.a, colour);
            else kern::blend_span(p, cut.b - cut.a, colour);
        });
    });
}

void shaded_triangle(const Windows& ws, const TriangleJob& job, Precision precision, bool opaque) {
    const TriangleSetup s = setup_triangle(precision, job.clip, job.p0, job.p1, job.p2);
    if (!s.valid) return;
    EdgeDivider d[3];
    edge_dividers(s, d);
    const AttributeGradients<4> g = interpolate_colour_at(s.edges, job.c0, job.c1, job.c2, s.inv_area);
    const std::uint32_t texel = job.texel;
    ws.each([&](const Target& t) {
        float row[4] = {g.value[0], g.value[1], g.value[2], g.value[3]};
        walk_rows(t, s, d, [&](std::int64_t y, const RowSpan& sp, const Cut& cut) {
            if (!cut.empty()) {
                const float lo = static_cast<float>(sp.first);
                color::ShadeState st;
                for (int k = 0; k < 4; ++k) {
                    st.colour[k] = row[k] + lo * g.x_step[k];
                    st.step[k] = g.x_step[k];
                }
                // Stepped one pixel at a time up to the window, as the drawing steps.
                for (std::uint64_t i = sp.first; i < cut.a; ++i)
                    for (int k = 0; k < 4; ++k) st.colour[k] += st.step[k];
                std::uint32_t* p = span_start(t, y, s, cut.a);
                const std::uint64_t n = cut.b - cut.a;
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
    });
}

void flat_textured_triangle(const Windows& ws, const TexView& tex, const TriangleJob& job, Precision precision) {
    const TriangleSetup s = setup_triangle(precision, job.clip, job.p0, job.p1, job.p2);
    if (!s.valid) return;
    EdgeDivider d[3];
    edge_dividers(s, d);
    const AttributeGradients<2> g = interpolate_at(s.edges, job.uv0, job.uv1, job.uv2, s.inv_area);
    const std::uint32_t flat = job.flat;
    ws.each([&](const Target& t) {
        float row[2] = {g.value[0], g.value[1]};
        walk_rows(t, s, d, [&](std::int64_t y, const RowSpan& sp, const Cut& cut) {
            if (!cut.empty()) {
                const float lo = static_cast<float>(sp.first);
                float u = row[0] + lo * g.x_step[0];
                float v = row[1] + lo * g.x_step[1];
                for (std::uint64_t i = sp.first; i < cut.a; ++i) {
                    u += g.x_step[0];
                    v += g.x_step[1];
                }
                std::uint32_t* p = span_start(t, y, s, cut.a);
                const std::uint64_t n = cut.b - cut.a;
                for (std::uint64_t i = 0; i < n; ++i) {
                    p[i] = source_over(tint(texture::impl::sample(tex, u, v), flat), p[i]);
                    u += g.x_step[0];
                    v += g.x_step[1];
                }
            }
            row[0] += g.y_step[0];
            row[1] += g.y_step[1];
        });
    });
}

// The general filler: interpolated colour times a texel sampled at every pixel.
void textured_triangle(const Windows& ws, const TexView& tex, const TriangleJob& job, Precision precision) {
    const TriangleSetup s = setup_triangle(precision, job.clip, job.p0, job.p1, job.p2);
    if (!s.valid) return;
    EdgeDivider d[3];
    edge_dividers(s, d);
    const AttributeGradients<4> gc = interpolate_colour_at(s.edges, job.c0, job.c1, job.c2, s.inv_area);
    const AttributeGradients<2> gt = interpolate_at(s.edges, job.uv0, job.uv1, job.uv2, s.inv_area);
    ws.each([&](const Target& t) {
        float crow[4] = {gc.value[0], gc.value[1], gc.value[2], gc.value[3]};
        float trow[2] = {gt.value[0], gt.value[1]};
        walk_rows(t, s, d, [&](std::int64_t y, const RowSpan& sp, const Cut& cut) {
            if (!cut.empty()) {
                const float lo = static_cast<float>(sp.first);
                float c[4];
                for (int k = 0; k < 4; ++k) c[k] = crow[k] + lo * gc.x_step[k];
                float u = trow[0] + lo * gt.x_step[0];
                float v = trow[1] + lo * gt.x_step[1];
                for (std::uint64_t i = sp.first; i < cut.a; ++i) {
                    for (int k = 0; k < 4; ++k) c[k] += gc.x_step[k];
                    u += gt.x_step[0];
                    v += gt.x_step[1];
                }
                std::uint32_t* p = span_start(t, y, s, cut.a);
                const std::uint64_t n = cut.b - cut.a;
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
    x0 = max64(x0, t.window.x0);
    y0 = max64(y0, t.window.y0);
    x1 = min64(x1, t.window.x1);
    y1 = min64(y1, t.window.y1);
    if (!(x0 < x1 && y0 < y1)) return;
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
    // The window's part, as offsets into the rectangle's rows and columns.
    const std::int64_t cx0 = max64(x0, t.window.x0), cx1 = min64(x1, t.window.x1);
    const std::int64_t cy0 = max64(y0, t.window.y0), cy1 = min64(y1, t.window.y1);
    if (!(cx0 < cx1 && cy0 < cy1)) return;
    const auto col0 = static_cast<std::uint64_t>(cx0 - x0), col1 = static_cast<std::uint64_t>(cx1 - x0);
    const auto row0 = static_cast<std::uint64_t>(cy0 - y0), row1 = static_cast<std::uint64_t>(cy1 - y0);
    const bool aligned = absf(du * wf - 1.0f) < 0.01f && absf(frac(us * wf) - 0.5f) < 0.01f &&
                         absf(dv * hf - 1.0f) < 0.01f && sat_u64(umax * wf) < tex.width &&
                         absf(frac(vs * hf) - 0.5f) < 0.01f && sat_u64(vmax * hf) < tex.height;
    if (aligned) {
        const std::int32_t P = texture::impl::sat_i32(us * wf);
        const std::int32_t Q = texture::impl::sat_i32(vs * hf);
        // A run that would leave the texture is sampled instead of copied.
        if (P >= 0 && Q >= 0 && static_cast<std::uint64_t>(P) + w <= tex.width &&
            static_cast<std::uint64_t>(Q) + h <= tex.height) {
            for (std::uint64_t i = row0; i < row1; ++i) {
                const std::uint32_t* src =
                    tex.texels + (static_cast<std::uint64_t>(Q) + i) * tex.width + static_cast<std::uint64_t>(P) + col0;
                std::uint32_t* dst =
                    t.pixels + (static_cast<std::uint64_t>(y0) + i) * t.width + static_cast<std::uint64_t>(x0) + col0;
                kern::tint_blend_row(src, job.flat, dst, col1 - col0);
            }
            return;
        }
    }
    // Coordinates step from the rectangle's first pixel one at a time, window or not.
    float v = vs;
    for (std::uint64_t i = 0; i < row0; ++i) v += dv;
    for (std::uint64_t i = row0; i < row1; ++i) {
        std::uint32_t* dst = t.pixels + (static_cast<std::uint64_t>(y0) + i) * t.width + static_cast<std::uint64_t>(x0);
        float u = us;
        for (std::uint64_t x = 0; x < col0; ++x) u += du;
        for (std::uint64_t x = col0; x < col1; ++x) {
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
    // The windows within the clip, cut once; apart from each other, so each pixel is drawn by
    // the steps in their order as in a single draw. One that the clip empties writes nothing and
    // is left out, and a step outside the box around the rest reaches none of them.
    constexpr std::size_t kInlineWindows = 32;
    Clip64 inline_windows[kInlineWindows];
    std::vector<Clip64> more_windows;
    Clip64* windows = inline_windows;
    if (target.window_count > kInlineWindows) {
        more_windows.resize(target.window_count);
        windows = more_windows.data();
    }
    std::size_t window_count = 0;
    Clip64 reach{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    for (std::size_t k = 0; k < target.window_count; ++k) {
        Clip64 w = target.windows[k];
        w.x0 = max64(w.x0, c.x0);
        w.y0 = max64(w.y0, c.y0);
        w.x1 = min64(w.x1, c.x1);
        w.y1 = min64(w.y1, c.y1);
        if (!(w.x0 < w.x1 && w.y0 < w.y1)) continue;
        windows[window_count++] = w;
        reach.x0 = min64(reach.x0, w.x0);
        reach.y0 = min64(reach.y0, w.y0);
        reach.x1 = max64(reach.x1, w.x1);
        reach.y1 = max64(reach.y1, w.y1);
    }
    const bool drawing = window_count != 0;
    if (!drawing && target.sink == nullptr) return;

    auto vertex_at = [&](std::size_t i, Vec2f& pos) -> const PreparedVertex& {
        const PreparedVertex& v = vertices[indices[i]];
        pos = Vec2f{v.x + offset_x, v.y + offset_y};
        return v;
    };

    auto reaches_window = [&](const Clip64& box) {
        if (!(box.x0 < reach.x1 && reach.x0 < box.x1 && box.y0 < reach.y1 && reach.y0 < box.y1)) return false;
        for (std::size_t k = 0; k < window_count; ++k) {
            const Clip64& w = windows[k];
            if (box.x0 < w.x1 && w.x0 < box.x1 && box.y0 < w.y1 && w.y0 < box.y1) return true;
        }
        return false;
    };

    bool have_texel = false;
    Vec2f texel_uv;
    std::uint32_t texel = 0;
    std::size_t i = target.jobs == nullptr && target.sink != nullptr ? target.sink->from : 0, next_job = 0;
    for (;;) {
        const JobRecord* known = nullptr;
        if (target.jobs != nullptr) {
            while (next_job < target.job_count && !reaches_window(target.jobs[next_job].box)) ++next_job;
            if (next_job == target.job_count) break;
            known = &target.jobs[next_job++];
            i = known->first;
        } else if (!(i + 2 < index_count)) {
            break;
        }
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
        job.uv0 = Vec2f{v0.u, v0.v};
        job.uv1 = Vec2f{v1.u, v1.v};
        job.uv2 = Vec2f{v2.u, v2.v};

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

        // Two triangles are drawn as one rectangle only in one colour; decided before anything
        // else, so that a step that reaches no window costs no more than its bounds.
        const bool uniform_colour = v0.colour == v1.colour && v0.colour == v2.colour;
        const bool paired = known ? known->count == 6 : solid_colour && uniform_colour && forms_rect();
        const std::size_t consumed = paired ? 6 : 3;

        // Every pixel the step may write: its bounds one pixel wider for the rounding of the
        // setup and of the rectangles, within the clip; a vertex that is not a number is taken
        // as zero by the setup, anywhere in the clip.
        JobRecord record;
        record.first = i;
        record.count = consumed;
        const bool nan = job.p0.x != job.p0.x || job.p1.x != job.p1.x || job.p2.x != job.p2.x || job.p0.y != job.p0.y ||
                         job.p1.y != job.p1.y || job.p2.y != job.p2.y;
        record.box = c;
        if (!nan) {
            const std::int64_t bx0 = sat_i64(__builtin_floorf(minx)), by0 = sat_i64(__builtin_floorf(miny));
            const std::int64_t bx1 = sat_i64(__builtin_ceilf(maxx)), by1 = sat_i64(__builtin_ceilf(maxy));
            record.box.x0 = max64(c.x0, bx0 == INT64_MIN ? bx0 : bx0 - 1);
            record.box.y0 = max64(c.y0, by0 == INT64_MIN ? by0 : by0 - 1);
            record.box.x1 = min64(c.x1, bx1 > INT64_MAX - 2 ? bx1 : bx1 + 2);
            record.box.y1 = min64(c.y1, by1 > INT64_MAX - 2 ? by1 : by1 + 2);
        }
        if (target.sink != nullptr) {
            target.sink->emit(target.sink->context, record);
            if (target.sink->stop != nullptr && *target.sink->stop) break;
        }
        if (!drawing || !reaches_window(record.box)) {
            i += consumed;
            continue;
        }

        to_fraction(v0.colour, job.c0);
        to_fraction(v1.colour, job.c1);
        to_fraction(v2.colour, job.c2);
        const bool uniform_uv = same_uv(job.uv0, job.uv1) && same_uv(job.uv0, job.uv2);
        enum class Fill : std::uint8_t { Textured, Solid, SolidRect, Shaded, ShadedOpaque, FlatTextured, TexturedRect };
        Fill fill = Fill::Textured;
        if (!solid_colour) {
            fill = Fill::Textured;
        } else if (uniform_uv) {
            // Most steps of a mesh take the same texel (the white one of untextured shapes).
            if (!(have_texel && __builtin_memcmp(&job.uv0, &texel_uv, sizeof texel_uv) == 0)) {
                texel = texture::impl::sample(tex, job.uv0.x, job.uv0.y);
                texel_uv = job.uv0;
                have_texel = true;
            }
            job.texel = texel;
            if (uniform_colour) {
                job.flat = v0.colour;
                float texel_fraction[4];
                to_fraction(job.texel, texel_fraction);
                std::uint32_t b[4];
                for (int k = 0; k < 4; ++k) b[k] = float_to_byte(texel_fraction[k] * job.c0[k]);
                job.solid = pack(b[0], b[1], b[2], b[3]);
                fill = paired ? Fill::SolidRect : Fill::Solid;
            } else {
                const bool opaque = color::alpha(job.texel) == 255 && color::alpha(v0.colour) == 255 &&
                                    color::alpha(v1.colour) == 255 && color::alpha(v2.colour) == 255;
                fill = opaque ? Fill::ShadedOpaque : Fill::Shaded;
            }
        } else if (uniform_colour) {
            job.flat = v0.colour;
            fill = paired ? Fill::TexturedRect : Fill::FlatTextured;
        }
        const Windows ws{target.pixels, target.width, windows, window_count, record.box};
        switch (fill) {
            case Fill::Textured: textured_triangle(ws, tex, job, precision); break;
            case Fill::Solid: solid_triangle(ws, job, precision); break;
            case Fill::SolidRect: ws.each([&](const Target& t) { solid_rect(t, job); }); break;
            case Fill::Shaded: shaded_triangle(ws, job, precision, false); break;
            case Fill::ShadedOpaque: shaded_triangle(ws, job, precision, true); break;
            case Fill::FlatTextured: flat_textured_triangle(ws, tex, job, precision); break;
            case Fill::TexturedRect: ws.each([&](const Target& t) { textured_rect(t, tex, job); }); break;
        }
        i += consumed;
    }
}

}  // namespace raster_core::mesh::RASTER_LEVEL_NS
