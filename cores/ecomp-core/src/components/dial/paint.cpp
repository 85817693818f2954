// The dial painter: caption, ticks, track and value arcs, knob, pointer, value text, focus ring.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "../kit/support.hpp"
#include "ecomp/dial.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/paint.hpp"

namespace ecomp::dial {

using gui_core::Color32;
using gui_core::Pos2;
using gui_core::Rect;

namespace {
// Paints one dial, back to front, from a prepared PaintInput. Positions between 0 and 1 become
// angles through angle_of, and arc_points turns a pair of angles into a polyline with as many
// pieces as segments allows for its length. Ticks, track, value arc and pointer share the centre C
// and these angles, so they stay aligned. Nothing is kept between calls; the one result is the
// full caption, handed back when it did not fit.
constexpr float kPi = std::numbers::pi_v<float>;

Color32 with_alpha(Color32 c, std::uint8_t a) {
    // The colours here are opaque theme colours; the new alpha is applied as a premultiplied fade.
    const float f = static_cast<float>(a) / 255.0f;
    return {paint::channel(c.r * f), paint::channel(c.g * f), paint::channel(c.b * f), a};
}

// About 0.55 pieces per point of arc length, held between 6 and 42: one radian at radius 21 gives
// 11.55, rounded up to 12.
int segments(float span, float radius) { return std::clamp(static_cast<int>(std::ceil(span * radius * 0.55f)), 6, 42); }
}  // namespace

// The sweep is 270 degrees, clockwise on screen because y grows downward: 0 is at the lower left
// (-225), 0.5 at the top (-90) and 1 at the lower right (45). Positions from 1 upward return the
// end angle directly, but values below 0 are not clamped.
float angle_of(float u) {
    if (u >= 1.0f) return kPi / 4.0f;
    return -5.0f * kPi / 4.0f + u * 3.0f * kPi / 2.0f;
}

std::vector<Pos2> arc_points(Pos2 c, float radius, float a0, float a1, int n) {
    return arc_points(std::vector<Pos2>{}, c, radius, a0, a1, n);
}

// The vector is taken by value and returned so that a caller can pass in a buffer and have its
// capacity reused; its old contents are dropped. The result has n + 1 points, and n below 1 is
// raised to 1 because it is a divisor.
std::vector<Pos2> arc_points(std::vector<Pos2> out, Pos2 c, float radius, float a0, float a1, int n) {
    out.clear();
    if (n < 1) n = 1;
    out.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float k = static_cast<float>(i) / static_cast<float>(n);
        // Weighting both ends makes the first and last points land on a0 and a1 exactly.
        const float a = k * a1 + (1.0f - k) * a0;
        out.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
    }
    return out;
}

void paint(const gui_core::Painter& painter, const Theme& theme, const PaintInput& in, std::string* full_label) {
    gui_core::Painter p = painter;
    const Rect& rect = in.rect;
    const float S = in.size;
    // The dial sits below the caption's height. For size 46, R is 21 and the knob radius K is
    // 15.6; K does not drop below 9 on small dials.
    const Pos2 C{gui_core::center(rect).x, rect.min.y + in.label_height + S / 2.0f + 2.0f};
    const float R = S / 2.0f - 2.0f;
    const float K = std::max(R - 5.4f, 9.0f);
    const bool lit = in.hovered || in.dragged;

    if (!in.label.empty()) {
        const float room = std::max(in.label_max_width, 0.0f);
        const paint::TextLayout cap = paint::fit_text(p, in.label, gui_core::FontId::proportional(11), room);
        // A fitted text that differs from the label means it was shortened, which is the caller's
        // cue for a tooltip.
        if (cap->text() != in.label && full_label) *full_label = std::string(in.label);
        const float cx = gui_core::center(rect).x;
        gui_core::Painter cp =
            p.with_clip_rect({{cx - in.label_max_width / 2, rect.min.y}, {cx + in.label_max_width / 2, rect.max.y}});
        paint::draw_text_layout(cp, {cx - cap->width() / 2, rect.min.y + 6.5f - cap->size().y / 2}, cap,
                                in.label_color);
    }

    const float a_t = angle_of(in.t), a_ref = angle_of(in.t_ref);
    float arc0 = angle_of(0.0f), arc1 = a_t;
    bool arc_shown;
    if (in.bipolar) {
        // The bipolar arc joins the reference and the value. Sorting the two angles keeps its span
        // positive when the value lies below the reference.
        arc0 = std::min(a_t, a_ref);
        arc1 = std::max(a_t, a_ref);
        arc_shown = arc1 - arc0 > 0.02f;
    } else {
        arc_shown = in.t > 0.003f;
    }

    const Color32 tick_lit = paint::mix(theme.accent_strong, theme.accent, 0.35f);
    for (int i = 0; i <= 10; ++i) {
        const float a = angle_of(static_cast<float>(i) / 10.0f);
        const bool major = i == 0 || i == 5 || i == 10;
        const float r0 = R + (major ? 2.2f : 2.6f), r1 = R + (major ? 5.0f : 4.1f);
        // The small angular margin keeps a tick lit when it lies right at an arc end and rounding
        // puts it just outside.
        const bool on = arc_shown && a >= arc0 - 0.02f && a <= arc1 + 0.02f;
        const Color32 c = on ? tick_lit : paint::scale_linear(theme.muted, major ? 0.65f : 0.38f);
        const gui_core::Vec2 d{std::cos(a), std::sin(a)};
        p.line_segment(C + d * r0, C + d * r1, gui_core::stroke(major ? 1.3f : 1.0f, c));
    }

    const float full = 3.0f * kPi / 2.0f;
    p.line(arc_points(p.points(), C, R, angle_of(0.0f), angle_of(1.0f), segments(full, R)),
           gui_core::stroke(2.2f, paint::mix(theme.background, theme.border, theme.dark ? 0.58f : 0.72f)));

    const Color32 vc = lit ? paint::mix(theme.accent, gui_core::kWhite, theme.dark ? 0.16f : 0.08f) : theme.accent;
    const float span = arc1 - arc0;
    if (arc_shown && span >= 0.01f) {
        std::vector<Pos2> pts = arc_points(p.points(), C, R, arc0, arc1, segments(span, R));
        // Each line call takes over its point list, so the glow needs its own copy, made before
        // pts is moved away. The wide faint stroke goes first and the solid arc covers its middle.
        std::vector<Pos2> glow = p.points();
        glow.assign(pts.begin(), pts.end());
        p.line(std::move(glow), gui_core::stroke(4.8f, with_alpha(vc, theme.dark ? 44 : 24)));
        p.line(std::move(pts), gui_core::stroke(2.6f, vc));
    }

    p.circle_filled(C, K + 1.4f,
                    theme.dark ? gui_core::from_black_alpha(95) : paint::mix(theme.surface, theme.border, 0.5f));
    p.circle_filled(C + gui_core::Vec2{0, 1.5f}, K, gui_core::from_black_alpha(theme.dark ? 85 : 24));
    Color32 body = theme.dark ? paint::mix(theme.raised, theme.subtle, 0.45f) : theme.raised;
    if (lit) body = paint::mix(body, theme.accent_surface, 0.35f);
    // Corner radii are 8-bit, so the value is capped before the cast. A radius of about half the
    // side turns the square into the knob's disc.
    const float kr = std::min(std::round(K), 255.0f);
    p.rect_filled(gui_core::rect_from_center_size(C, gui_core::splat(2.0f * K)),
                  gui_core::CornerRadius::same(static_cast<std::uint8_t>(kr)), body);
    const Color32 outline = in.dragged ? theme.accent : paint::mix(body, theme.border, theme.dark ? 0.65f : 0.55f);
    p.circle_stroke(C, K, gui_core::stroke(1.0f, outline));
    if (K >= 13.0f)
        p.circle_stroke(C, 0.66f * K,
                        gui_core::stroke(0.85f, paint::mix(body, theme.background, theme.dark ? 0.35f : 0.10f)));

    const gui_core::Vec2 dir{std::cos(a_t), std::sin(a_t)};
    const Color32 line_c = lit ? theme.accent_strong : theme.text;
    const Color32 dot_c = in.dragged ? theme.accent : in.hovered ? theme.accent_strong : theme.text;
    // The pointer runs from 0.3 K to 2 points inside the knob's edge, and the dot below sits on
    // that outer end.
    p.line_segment(C + dir * (0.3f * K), C + dir * (K - 2.0f), gui_core::stroke(2.0f, line_c));
    p.circle_filled(C + dir * (K - 2.0f), 1.35f, dot_c);

    // Clipping to the dial's own rect keeps a long value text from running over its neighbours.
    gui_core::Painter tp = p.with_clip_rect(rect);
    tp.text({C.x, rect.max.y - 7.0f}, gui_core::Align2::CenterCenter, std::string(in.value_text),
            gui_core::FontId::monospace(10.5f), in.dragged ? theme.accent_strong : theme.text);

    if (in.focused)
        p.rect_stroke(gui_core::shrink(rect, 1.0f), detail::radius(6), gui_core::stroke(1.5f, theme.accent),
                      gui_core::StrokeKind::Inside);
}

}  // namespace ecomp::dial
