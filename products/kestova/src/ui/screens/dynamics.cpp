// The noise gate, compressor and pitch shifter screens.
#include "ui/screens/screen_kit.hpp"

namespace kestova::ui::screens {

using namespace detail;

// Shows the signal as moving humps against a threshold line. As gate_gain rises, a red shade comes
// down from the top and the humps shrink.
void draw_gate(ModuleScreenInput& in) {
    const Frame f(in);
    const float threshold = control(in, ModuleKind::Gate, "threshold");
    const float gg = in.gate_gain;
    if (f.lit && gg > 0.03f)
        rect(in, {{f.l, f.t}, {f.r, f.t + gg * f.H}}, 2, straight(0xf43f5e, std::clamp(52.0f * gg, 0.0f, 255.0f)));

    const float thr = std::max(threshold, -80.0f);
    // Threshold -80..-10 maps to 0..1 from bottom to top, so -45 sits at half height. The limits
    // 0.08 and 0.92 keep the line off the edges.
    const float ty = f.b - std::clamp((std::min(thr, -10.0f) + 80.0f) / 70.0f, 0.08f, 0.92f) * f.H;

    const auto pts = sampled<96>(f, [&](float u, int) {
        // Cutting off the negative halves before squaring leaves two humps across the width;
        // squaring alone would give four.
        const float s = std::pow(std::max(0.0f, std::sin(4.0f * kPi * u - 2.2f * in.time)), 2.0f);
        // A lit hump peaks at about 0.50 in silence and 0.92 at full input. With gate_gain at 1 it
        // keeps 0.28 of that.
        const float fv =
            f.lit ? s * (std::max(in.input_level, 0.28f) * 0.58f + 0.34f) * (1.0f - 0.72f * gg) : s * 0.34f;
        return bounded(f.b - std::clamp(fv, 0.03f, 0.92f) * f.H, f.t + 2.0f, f.b - 2.0f);
    });
    oled::area_fill(in.canvas, pts, f.b, f.colA, f.colB, f.pick(0.28f, 0.09f), 0.01f);
    oled::glow_line_gradient(in.canvas, pts, f.colA, f.colB, 1.5f, f.pick(0.95f, 0.42f));

    const Color32 c = f.lit && gg > 0.25f ? rgb_hex(0xfb7185) : f.colA;
    line(in, {f.l, ty}, {f.r, ty}, 1.1f, scaled(c, f.pick(0.85f, 0.38f)));
    oled::glow_marker(in.canvas, f.r - 4.0f, ty, 2.2f, c);
}

// Plots output against input: a straight diagonal up to the knee and a flatter slope after it. The
// marker shows the input level and the bar on the right the gain reduction.
void draw_compressor(ModuleScreenInput& in) {
    const Frame f(in);
    const float thr = std::max(control(in, ModuleKind::Comp, "threshold"), -45.0f);
    const float q = std::clamp(control(in, ModuleKind::Comp, "ratio"), 1.2f, 12.0f);
    // Threshold -45..-4 places the knee along the input axis; -24.5 gives 0.5.
    const float knee = std::clamp((std::min(thr, -4.0f) + 45.0f) / 41.0f, 0.1f, 0.88f);
    const float m = 1.0f - 1.0f / q;
    // Leaves 14 units at the right for the bar. The minimum of 40 wins on a very narrow canvas.
    const float span = std::max(f.W - 14.0f, 40.0f);

    line(in, {f.l, f.b}, {f.l + span, f.t}, 0.75f, white_alpha(20));
    std::array<Pos2, 84> pts{};
    for (int j = 0; j < 84; ++j) {
        const float o = static_cast<float>(j) / 83.0f;
        // Takes away the share m of whatever exceeds the knee. With ratio 4, m is 0.75: at knee
        // 0.5 an input of 0.9 gives 0.9 - 0.4 * 0.75 = 0.6.
        const float out = o - std::max(o - knee, 0.0f) * m;
        pts[static_cast<std::size_t>(j)] = Pos2{f.l + span * o, f.b - std::clamp(out, 0.0f, 1.0f) * f.H};
    }
    oled::area_fill(in.canvas, pts, f.b, f.colA, f.colB, f.pick(0.22f, 0.07f), 0.01f);
    oled::glow_line_gradient(in.canvas, pts, f.colA, f.colB, 1.6f, f.pick(0.95f, 0.42f));

    // Picks a drawn point so the marker stays on the curve: silence gives index 17, full input 78.
    const auto k = static_cast<std::size_t>(
        std::min(std::round(std::clamp(in.input_level * 0.74f + 0.2f, 0.0f, 0.99f) * 83.0f), 83.0f));
    // The marker follows the input and the bar the gain reduction, frame by frame, over a curve
    // that only the controls move: each is kept apart from it (the marker's outer glow reaches
    // 2.4 of its radii).
    {
        ecomp::OledCanvas marker = in.canvas;
        // The 2.6 here is the marker's radius and must change together with the one passed to
        // glow_marker.
        marker.painter =
            ecomp::paint::live_part(in.canvas.painter, gui_core::expand(Rect{pts[k], pts[k]}, 2.4f * 2.6f));
        oled::glow_marker(marker, pts[k].x, pts[k].y, 2.6f, f.colB);
    }
    const Rect track{{f.r - 7.0f, f.t + 2.0f}, {f.r - 1.5f, f.b - 2.0f}};
    gui_core::Painter bar = ecomp::paint::live_part(in.canvas.painter, track);
    bar.rect_filled(track, gui_core::CornerRadius::same(2), white_alpha(14));
    // A reduction of 1 fills the whole track.
    const float G = (f.b - f.t - 4.0f) * in.gain_reduction;
    if (f.lit && G > 1.0f)
        bar.rect_filled({{f.r - 7.0f, f.t + 2.0f}, {f.r - 1.5f, f.t + 2.0f + G}}, gui_core::CornerRadius::same(2),
                        f.colA);
}

// Draws a dry wave and a pitched one over it, with a marker that moves sideways with the interval.
void draw_pitch(ModuleScreenInput& in) {
    const Frame f(in);
    const float s = std::clamp(control(in, ModuleKind::Pitch, "semitones"), -12.0f, 12.0f) / 12.0f;
    const float mx = std::clamp(control(in, ModuleKind::Pitch, "mix"), 0.0f, 1.0f);
    // Since s is in octaves, exp2 gives the frequency ratio: 12 semitones up yield 3 periods,
    // twice the dry wave's 1.5, and 12 down yield 0.75.
    const float k = std::clamp(1.5f * std::exp2(s), 0.6f, 4.5f);
    const float A = (in.input_level * 0.14f + 0.26f) * f.H;

    const auto dry =
        sampled<96>(f, [&](float u, int) { return f.midY + 0.62f * A * std::sin(kTau * 1.5f * u - 1.5f * in.time); });
    oled::glow_line(in.canvas, dry, f.colA, 1.1f, f.pick(0.4f, 0.2f));
    const auto wet = sampled<96>(f, [&](float u, int) { return f.midY + A * std::sin(kTau * k * u - 1.8f * in.time); });
    oled::glow_line_gradient(in.canvas, wet, f.colA, f.colB, 1.6f, f.pick(0.94f, 0.4f));

    // At no shift the marker is centred; an octave moves it by 0.28 of the width.
    const Pos2 P{(f.l + f.r) / 2.0f + 0.28f * f.W * s, f.midY + 0.16f * f.H * std::sin(1.8f * in.time)};
    if (f.lit) oled::glow_spot(in.canvas, P.x, P.y, 7.0f * mx + 12.0f, f.colB, 0.4f);
    oled::glow_marker(in.canvas, P.x, P.y, 2.5f, mixed(f.colA, f.colB, mx));
}

}  // namespace kestova::ui::screens
