// The screen painters: feathered polylines, area fills, glow spots, glowing dots, the vacuum
// tube and the top glass highlight. Geometry is built by pure functions and handed to the
// painter in one piece, so tests can read the buffers without a GUI context.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "ecomp/linear_light.hpp"
#include "ecomp/oled_screen.hpp"
#include "ecomp/paint.hpp"

namespace ecomp::oled_screen {

using gui_core::Color32;
using gui_core::Mesh;
using gui_core::Pos2;
using gui_core::Rect;
using gui_core::Shape;
using gui_core::Vec2;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Every vertex made by push has this one texture coordinate, so only the vertex colours vary
// across a mesh.
constexpr Pos2 kWhiteUv{0.0f, 0.0f};
// A glow spot's rings: a centre, then an inner and an outer point at each step round.
constexpr std::uint32_t kGlowSpotSteps = 28;
// With 28 steps this is 57 vertices and 252 indices: each step adds two points and three
// triangles.
constexpr std::size_t kGlowSpotVertices = 1 + 2 * kGlowSpotSteps, kGlowSpotIndices = 9 * kGlowSpotSteps;

// White in premultiplied form: the colour channels equal the alpha.
Color32 white_alpha(std::uint8_t a) { return {a, a, a, a}; }
// Takes 0xRRGGBB and gives an opaque colour; the casts keep the lowest byte of each shift.
// 0xea580c becomes 234, 88, 12.
Color32 hex(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb),
            255};
}

gui_core::CornerRadius whole_radius(float r) {
    // Checked first because clamp passes NaN on, and converting that to an integer is undefined.
    if (!std::isfinite(r)) return {};
    return gui_core::CornerRadius::same(static_cast<std::uint8_t>(std::clamp(std::round(r), 0.0f, 255.0f)));
}

void push(Mesh& m, Pos2 p, Color32 c) { m.vertices.push_back({p, kWhiteUv, c}); }
void tri(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    m.indices.push_back(a);
    m.indices.push_back(b);
    m.indices.push_back(c);
}

// The unit direction from a to b turned by a quarter: from (0, 0) to (10, 0) it is (0, 1). Points
// that coincide have no direction and get a fixed normal; the negated test sends a NaN length the
// same way.
Vec2 segment_normal(Pos2 a, Pos2 b) {
    const Vec2 d = b - a;
    const float len = d.length();
    if (!(len > 0.0001f)) return {0.0f, -1.0f};
    return {-d.y / len, d.x / len};
}

// NaN becomes 0, since clamp would return it unchanged and it would spread into every colour
// scaled by it.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// The fraction i / (n - 1) along a list of n points.
float along(std::size_t i, std::size_t n) { return static_cast<float>(i) / static_cast<float>(n - 1); }

gui_core::RectShape filled(Rect r, gui_core::CornerRadius cr, Color32 fill) {
    return gui_core::RectShape{r, cr, fill, {}, gui_core::StrokeKind::Inside, 0.0f};
}
gui_core::RectShape outlined(Rect r, gui_core::CornerRadius cr, gui_core::Stroke s) {
    return gui_core::RectShape{r, cr, gui_core::kTransparent, s, gui_core::StrokeKind::Inside, 0.0f};
}
gui_core::LineSegmentShape segment(Pos2 a, Pos2 b, float width, Color32 c) {
    return {a, b, gui_core::stroke(width, c)};
}

// paint::scale_linear by one factor, worked out again only for a colour other than the last
// one: along a line of one colour, or a gradient whose bytes change every few points, most
// points ask for the colour the point before them did.
class ScaledColour {
public:
    explicit ScaledColour(float factor) : factor_(factor) {}
    Color32 operator()(Color32 c) {
        if (!known_ || !(c == in_)) {
            in_ = c;
            out_ = paint::scale_linear(c, factor_);
            known_ = true;
        }
        return out_;
    }

private:
    float factor_;
    // Needed for the first call: without it, a first colour equal to the initial in_ would return
    // an out_ that was never worked out.
    bool known_ = false;
    Color32 in_, out_;
};

}  // namespace

// Into m, reusing its room (a mesh the painter hands out).
void feathered_polyline_into(Mesh& m, Points pts, Color32 a, Color32 b, float h, float f, float opacity) {
    // Cleared before the early return, so rejected input leaves an empty mesh and not the previous
    // contents. The vectors keep their capacity.
    m.indices.clear();
    m.vertices.clear();
    const std::size_t n = pts.size();
    // One point has no direction, and along would divide by zero. The negated comparison also
    // rejects a NaN opacity.
    if (n < 2 || !(opacity > 0.002f)) return;
    const float o = std::min(opacity, 1.0f);
    // Four vertices for each point, and for each span three strips of two triangles, so 18
    // indices.
    m.vertices.reserve(4 * n);
    m.indices.reserve(18 * (n - 1));
    ScaledColour scaled(o);
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 normal;
        if (i == 0) {
            normal = segment_normal(pts[0], pts[1]);
        } else if (i == n - 1) {
            normal = segment_normal(pts[n - 2], pts[n - 1]);
        } else {
            const Vec2 in = segment_normal(pts[i - 1], pts[i]);
            const Vec2 out = segment_normal(pts[i], pts[i + 1]);
            const Vec2 s = in + out;
            const float len = s.length();
            // At a right angle the joint normal has a dot product of about 0.71 with either side,
            // so the offset grows by 1.41 and the line keeps its width. Where the line doubles
            // back on itself the two normals cancel, and the incoming one is used instead of
            // dividing by nearly zero.
            if (len > 0.0001f) {
                const Vec2 mid = s / len;
                // A mitre, limited so that a sharp corner never grows past 1.65 half widths.
                normal = mid * std::min(1.0f / std::max(std::fabs(gui_core::dot(in, mid)), 0.45f), 1.65f);
            } else {
                normal = in;
            }
        }
        // The gradient runs by point index, not by distance, so unevenly spaced points stretch it
        // unevenly.
        const Color32 c = scaled(paint::mix_linear(a, b, along(i, n)));
        const Pos2 p = pts[i];
        // Across the line the vertices run transparent, colour, colour, transparent. That gives a
        // solid band 2h wide with a fade of width f on each side; the index loop below relies on
        // this order.
        push(m, p + normal * (h + f), gui_core::kTransparent);
        push(m, p + normal * h, c);
        push(m, p - normal * h, c);
        push(m, p - normal * (h + f), gui_core::kTransparent);
    }
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        // The three strips are fade, band and fade. The first strip of the first span is the
        // triangles 0, 1, 4 and 1, 5, 4, where 4 and 5 belong to the next point.
        for (std::uint32_t k = 0; k < 3; ++k) {
            tri(m, 4 * i + k, 4 * i + k + 1, 4 * i + 4 + k);
            tri(m, 4 * i + k + 1, 4 * i + 5 + k, 4 * i + 4 + k);
        }
    }
}

Mesh feathered_polyline(Points pts, Color32 a, Color32 b, float h, float f, float opacity) {
    Mesh m;
    feathered_polyline_into(m, pts, a, b, h, f, opacity);
    return m;
}

std::vector<Mesh> glow_line_meshes(Points pts, Color32 a, Color32 b, float width, float intensity) {
    std::vector<Mesh> out;
    if (pts.size() < 2) return out;
    // The floor of 0.45 takes over below a width of about 1.07, so a thin line keeps a visible
    // core.
    const float w = std::max(0.42f * width, 0.45f);
    // The glow comes first so that the core is painted over it. For a width of 2 it has a half
    // width of 0.59 and a fade of 4.4, against 0.84 and 0.9 for the core.
    Mesh glow = feathered_polyline(pts, a, b, 0.7f * w, 2.2f * width, 0.24f * intensity);
    if (!glow.empty()) out.push_back(std::move(glow));
    Mesh core = feathered_polyline(pts, a, b, w, 0.9f, intensity);
    if (!core.empty()) out.push_back(std::move(core));
    return out;
}

// Into m, reusing its room (a mesh the painter hands out).
void area_fill_mesh_into(Mesh& m, Points pts, float baseline, Color32 a, Color32 b, float top_opacity,
                         float bottom_opacity) {
    m.indices.clear();
    m.vertices.clear();
    const std::size_t n = pts.size();
    if (n < 2) return;
    const float top = clamp01(top_opacity), bottom = clamp01(bottom_opacity);
    m.vertices.reserve(2 * n);
    m.indices.reserve(6 * (n - 1));
    // Each scaler has a fixed factor and remembers one colour, so the top and bottom edges need
    // one each.
    ScaledColour at_top(top), at_bottom(bottom);
    for (std::size_t i = 0; i < n; ++i) {
        const Color32 c = paint::mix_linear(a, b, along(i, n));
        // Vertex 2i lies on the curve and 2i + 1 straight below or above it on the baseline. The
        // fill between them fades from the top opacity to the bottom one.
        push(m, pts[i], at_top(c));
        push(m, {pts[i].x, baseline}, at_bottom(c));
    }
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        tri(m, 2 * i, 2 * i + 1, 2 * i + 2);
        tri(m, 2 * i + 1, 2 * i + 3, 2 * i + 2);
    }
}

Mesh area_fill_mesh(Points pts, float baseline, Color32 a, Color32 b, float top_opacity, float bottom_opacity) {
    Mesh m;
    area_fill_mesh_into(m, pts, baseline, a, b, top_opacity, bottom_opacity);
    return m;
}

// Into m, reusing its room (a mesh the painter hands out).
void glow_spot_mesh_into(Mesh& m, Pos2 c, float radius, Color32 color, float intensity) {
    m.indices.clear();
    m.vertices.clear();
    // A spot too small or too faint to see leaves the mesh empty, and callers skip it on that
    // sign. NaN in either value ends here too.
    if (!(radius > 1.0f) || !(intensity > 0.002f)) return;
    const float k = std::min(intensity, 1.0f);
    constexpr std::uint32_t kSteps = kGlowSpotSteps;
    m.vertices.reserve(kGlowSpotVertices);
    m.indices.reserve(kGlowSpotIndices);
    // Brightness falls from 0.44 at the centre to 0.16 at about half the radius and to nothing at
    // the rim. The middle ring makes the falloff steep near the centre and soft outside.
    push(m, c, paint::scale_linear(color, 0.44f * k));
    const Color32 inner = paint::scale_linear(color, 0.16f * k);
    for (std::uint32_t i = 0; i < kSteps; ++i) {
        const float ang = static_cast<float>(i) / static_cast<float>(kSteps) * 2.0f * kPi;
        const Vec2 d{std::cos(ang), std::sin(ang)};
        push(m, c + d * (0.52f * radius), inner);
        push(m, c + d * radius, gui_core::kTransparent);
    }
    for (std::uint32_t i = 0; i < kSteps; ++i) {
        // Inner points have odd indices and outer points even ones. The last step joins back to
        // the first: at i = 27 the points are 55 and 56, and the next pair is 1 and 2.
        const std::uint32_t next = i + 1 == kSteps ? 1 : 2 * i + 3;
        tri(m, 0, 2 * i + 1, next);
        tri(m, 2 * i + 1, 2 * i + 2, next);
        tri(m, next, 2 * i + 2, next + 1);
    }
}

Mesh new_glow_spot_mesh(const gui_core::Painter& painter) {
    return painter.new_mesh(kGlowSpotVertices, kGlowSpotIndices);
}

Mesh glow_spot_mesh(Pos2 c, float radius, Color32 color, float intensity) {
    Mesh m;
    glow_spot_mesh_into(m, c, radius, color, intensity);
    return m;
}

// A width of 100 gives 8, 200 gives 16 and 300 gives 18.
float top_highlight_inset(float width) { return std::clamp(0.08f * width, 8.0f, 18.0f); }

// Into m, reusing its room (a mesh the painter hands out).
void top_highlight_mesh_into(Mesh& m, Rect r, Color32 color, float opacity) {
    m.indices.clear();
    m.vertices.clear();
    if (!(opacity > 0.002f)) return;
    const float w = gui_core::width(r);
    const float e = top_highlight_inset(w);
    // Leaves out a highlight with no useful length between its insets: at a width of 20 the inset
    // is 8, and 20 is not more than 20.
    if (!(w > 2.0f * e + 4.0f)) return;
    const float y0 = r.min.y + 0.45f, y1 = r.min.y + 1.55f;
    const float xs[3] = {r.min.x + e, gui_core::center(r).x, r.max.x - e};
    const Color32 c = paint::scale_linear(color, std::min(opacity, 1.0f));
    // Three columns of two vertices. Only the middle column has colour, so the strip is brightest
    // at the centre and fades to nothing at both ends.
    for (int col = 0; col < 3; ++col) {
        const Color32 cc = col == 1 ? c : gui_core::kTransparent;
        push(m, {xs[col], y0}, cc);
        push(m, {xs[col], y1}, cc);
    }
    tri(m, 0, 1, 2);
    tri(m, 1, 3, 2);
    tri(m, 2, 3, 4);
    tri(m, 3, 5, 4);
}

Mesh top_highlight_mesh(Rect r, Color32 color, float opacity) {
    Mesh m;
    top_highlight_mesh_into(m, r, color, opacity);
    return m;
}

namespace {
// The marker's shapes, each handed to add in paint order.
template <class Add>
void glow_marker_each(Pos2 c, float r, Color32 color, bool lit, Add&& add) {
    // A lit marker is two dim circles with a white one on top, added from largest to smallest so
    // that each stays visible. An unlit one is a single smaller dot at half strength.
    if (lit) {
        add(gui_core::CircleShape{c, 2.4f * r, paint::scale_linear(color, 0.16f), {}});
        add(gui_core::CircleShape{c, 1.4f * r, paint::scale_linear(color, 0.42f), {}});
        add(gui_core::CircleShape{c, r, gui_core::kWhite, {}});
    } else {
        add(gui_core::CircleShape{c, 0.8f * r, paint::scale_linear(color, 0.5f), {}});
    }
}

// The tube's shapes, each handed to add in paint order; its glow is built in glow, whose room
// is reused.
template <class Add>
void glow_tube_each(float x, float y, float w, float h, float level, bool lit, Mesh glow, Add&& add) {
    const float L = clamp01(level);
    // y is the bottom of the tube. With y at 100 and h at 60 the glass runs from 40 to 96.5.
    const float top = y - h, base = y - 3.5f;
    if (lit) {
        // As the level goes from 0 to 1 the radius grows from 1.35 to 2 widths and the intensity
        // from 0.42 to 0.97. The centre sits a little below the middle of the glass.
        glow_spot_mesh_into(glow, {x, (base + top) / 2.0f + 0.06f * h}, (0.65f * L + 1.35f) * w,
                            paint::mix_linear(hex(0xea580c), hex(0xfde047), 0.65f * L), 0.55f * L + 0.42f);
        if (!glow.empty()) add(std::move(glow));
    }
    // The socket is 4 high while the glass ends 3.5 above y, so they overlap by half a point and
    // no gap shows between them.
    const Rect socket{{x - 0.42f * w, y - 4.0f}, {x + 0.42f * w, y}};
    add(filled(socket, gui_core::CornerRadius::same(2), hex(0x2c303c)));
    add(outlined(socket, gui_core::CornerRadius::same(2), gui_core::stroke(0.7f, white_alpha(36))));
    const Rect glass{{x - 0.5f * w, top}, {x + 0.5f * w, base}};
    const gui_core::CornerRadius glass_r = whole_radius(0.46f * w);
    add(filled(glass, glass_r, gui_core::from_rgba_unmultiplied(15, 17, 26, 220)));
    const Rect slot{{x - 0.25f * w, top + 0.22f * h}, {x + 0.25f * w, base - 0.22f * h}};
    add(filled(slot, gui_core::CornerRadius::same(2), hex(0x1e222e)));
    if (lit) {
        const Color32 c = paint::mix_linear(hex(0xf97316), hex(0xfef08a), L);
        const float yt = slot.min.y + 1.5f, yb = slot.max.y - 1.5f;
        // The same parts are drawn near both ends of the slot, 1.5 inside it: a soft disc, a
        // coloured bar and a shorter near-white bar on top. All grow or brighten with the level.
        for (float yy : {yt, yb}) {
            add(gui_core::CircleShape{{x, yy}, 2.0f * L + 3.2f, paint::scale_linear(c, 0.32f * L + 0.28f), {}});
            add(segment({x - 0.17f * w, yy}, {x + 0.17f * w, yy}, 0.6f * L + 1.6f, c));
            add(segment({x - 0.0816f * w, yy}, {x + 0.0816f * w, yy}, 0.9f,
                        paint::scale_linear(gui_core::kWhite, 0.38f * L + 0.55f)));
        }
        add(segment({x, yt}, {x, yb}, 0.9f, paint::scale_linear(c, 0.4f * L + 0.42f)));
    }
    // Added after the lit parts so that the glass edge and the streak on its left side lie over
    // them.
    add(outlined(glass, glass_r, gui_core::stroke(0.85f, white_alpha(lit ? 70 : 32))));
    add(segment({x - 0.25f * w, top + 0.16f * h}, {x - 0.25f * w, base - 0.24f * h}, 1.0f, white_alpha(lit ? 64 : 26)));
}

// Appends a shape, or a mesh as a shape of its own.
struct ListAdd {
    // A reference, so the list must outlive this object; both shape functions below pass their own
    // local list.
    std::vector<Shape>& out;
    void operator()(Shape s) const { out.push_back(std::move(s)); }
    void operator()(Mesh m) const { out.emplace_back(gui_core::MeshShape{std::make_shared<const Mesh>(std::move(m))}); }
};
// Paints a shape, or a mesh in the painter's handed-out holder.
struct PainterAdd {
    gui_core::Painter& painter;
    void operator()(Shape s) const { painter.add(std::move(s)); }
    void operator()(Mesh m) const { painter.mesh(std::move(m)); }
};
}  // namespace

std::vector<Shape> glow_marker_shapes(Pos2 c, float r, Color32 color, bool lit) {
    std::vector<Shape> out;
    glow_marker_each(c, r, color, lit, ListAdd{out});
    return out;
}

std::vector<Shape> glow_tube_shapes(float x, float y, float w, float h, float level, bool lit) {
    std::vector<Shape> out;
    glow_tube_each(x, y, w, h, level, lit, Mesh{}, ListAdd{out});
    return out;
}

// Takes over the mesh in both cases: one with content is painted, an empty one goes back to the
// painter without adding a shape.
void add_mesh(gui_core::Painter& painter, Mesh mesh) {
    if (mesh.empty()) {
        painter.give_back_mesh(std::move(mesh));
        return;
    }
    painter.mesh(std::move(mesh));
}

void glow_line(OledCanvas& canvas, Points points, Color32 color, float width, float intensity) {
    glow_line_gradient(canvas, points, color, color, width, intensity);
}

void glow_line_gradient(OledCanvas& canvas, Points points, Color32 start, Color32 end, float width, float intensity) {
    // As glow_line_meshes, each in a mesh the painter hands out.
    if (points.size() < 2) return;
    // These widths, fades and opacities repeat those in glow_line_meshes. Change both together, or
    // that function no longer describes what is painted.
    const float w = std::max(0.42f * width, 0.45f);
    const std::size_t n = points.size();
    // Sized to match what feathered_polyline_into reserves: 5 points need 20 vertices and 72
    // indices.
    Mesh glow = canvas.painter.new_mesh(4 * n, 18 * (n - 1));
    feathered_polyline_into(glow, points, start, end, 0.7f * w, 2.2f * width, 0.24f * intensity);
    add_mesh(canvas.painter, std::move(glow));
    Mesh core = canvas.painter.new_mesh(4 * n, 18 * (n - 1));
    feathered_polyline_into(core, points, start, end, w, 0.9f, intensity);
    add_mesh(canvas.painter, std::move(core));
}

void area_fill(OledCanvas& canvas, Points points, float baseline, Color32 start, Color32 end, float top_opacity,
               float bottom_opacity) {
    const std::size_t n = points.size();
    // The count is checked before the sizes are worked out, because n - 1 wraps round to a huge
    // number when there are no points.
    Mesh m = n >= 2 ? canvas.painter.new_mesh(2 * n, 6 * (n - 1)) : Mesh{};
    area_fill_mesh_into(m, points, baseline, start, end, top_opacity, bottom_opacity);
    add_mesh(canvas.painter, std::move(m));
}

void glow_spot(OledCanvas& canvas, float x, float y, float radius, Color32 color, float intensity) {
    Mesh m = new_glow_spot_mesh(canvas.painter);
    glow_spot_mesh_into(m, {x, y}, radius, color, intensity);
    add_mesh(canvas.painter, std::move(m));
}

void glow_marker(OledCanvas& canvas, float x, float y, float radius, Color32 color) {
    glow_marker_each({x, y}, radius, color, canvas.lit, PainterAdd{canvas.painter});
}

void glow_tube(OledCanvas& canvas, float x, float bottom, float width, float height, float level) {
    // An unlit tube has no glow, so it takes no mesh from the painter and passes an empty one that
    // is never filled.
    Mesh glow = canvas.lit ? new_glow_spot_mesh(canvas.painter) : Mesh{};
    glow_tube_each(x, bottom, width, height, level, canvas.lit, std::move(glow), PainterAdd{canvas.painter});
}

void top_highlight(gui_core::Painter& painter, Rect rect, Color32 color, float opacity) {
    // Three columns of two vertices and four triangles.
    Mesh m = painter.new_mesh(6, 12);
    top_highlight_mesh_into(m, rect, color, opacity);
    add_mesh(painter, std::move(m));
}

}  // namespace ecomp::oled_screen
