// The cabinet, exciter, chorus, phaser and tremolo screens.
#include "ui/screens/screen_kit.hpp"

namespace kestova::ui::screens {

using namespace detail;

namespace {
// Gives 1 at the centre and falls off evenly on both sides: one width away it is exp(-1), about
// 0.37. The width is a divisor and must not be zero.
float bell(float u, float centre, float width) {
    const float z = (u - centre) / width;
    return std::exp(-z * z);
}
}  // namespace

// Two speaker cones sit in the left part and a response curve fills the right. The curve is a flat
// level of 0.52 plus a low and a high bump, multiplied by a roll-off at either end.
void draw_cabinet(ModuleScreenInput& in) {
    const Frame f(in);
    const float md = std::round(control(in, ModuleKind::Cab, "model"));
    const float R0 = std::clamp(0.22f * f.H, 6.0f, 16.5f);
    // The swing is added to one radius and subtracted from the other, so one cone grows while the
    // other shrinks. At an input level of 1 it reaches 2.4 * 0.4 = 0.96; a dark screen holds both
    // still.
    const float D = f.lit ? (1.8f * in.input_level + 0.6f) * std::sin(7.0f * in.time) * 0.4f : 0.0f;
    const float gi = 0.36f * in.input_level + 0.18f;
    const Pos2 centres[2] = {{f.l + 0.17f * f.W, f.t + 0.29f * f.H}, {f.l + 0.17f * f.W, f.b - 0.29f * f.H}};
    const float radii[2] = {std::max(R0 + D, 4.0f), std::max(R0 - D, 4.0f)};
    gui_core::Painter& p = in.canvas.painter;
    for (int i = 0; i < 2; ++i) {
        const Pos2 c = centres[i];
        const float M = radii[i];
        // Drawn before the disc, which then covers the middle of the glow and leaves a halo.
        if (f.lit) oled::glow_spot(in.canvas, c.x, c.y, 1.38f * M, f.colA, gi);
        p.circle_filled(c, M, rgb_hex(0x10131c));
        p.circle_stroke(c, M, gui_core::stroke(1.2f, scaled(f.colA, f.pick(0.8f, 0.32f))));
        p.circle_stroke(c, 0.68f * M, gui_core::stroke(0.75f, white_alpha(26)));
        p.circle_filled(c, 0.34f * M, rgb_hex(0x242a38));
        p.circle_stroke(c, 0.34f * M, gui_core::stroke(0.85f, scaled(f.colB, f.pick(0.74f, 0.28f))));
    }

    const float x0 = f.l + 0.35f * f.W, x1 = f.r - 2.0f;
    const float base = f.b - 4.0f, scale = f.H - 8.0f;
    // Maps low_cut 40..220 to the fraction 0..0.22 of the curve's width where the low roll-off
    // ends; 130 gives 0.11.
    const float lo =
        0.22f *
        std::clamp((std::clamp(control(in, ModuleKind::Cab, "low_cut"), 40.0f, 220.0f) - 40.0f) / 180.0f, 0.0f, 1.0f);
    // Maps high_cut 3200..12000 to 0.56..0.92, where the high roll-off starts; 7600 gives 0.74.
    // This stays right of the largest low-cut fraction, 0.22, so the two slopes never overlap.
    const float hc =
        0.36f *
            std::clamp((std::clamp(control(in, ModuleKind::Cab, "high_cut"), 3200.0f, 12000.0f) - 3200.0f) / 8800.0f,
                       0.0f, 1.0f) +
        0.56f;
    // Runs from -0.052 to 0.332, so a strongly negative resonance turns the bump into a slight
    // dip.
    const float rb = 0.14f + 0.032f * std::clamp(control(in, ModuleKind::Cab, "resonance"), -6.0f, 6.0f);
    // The rounded model index picks the starting height of the upper bump: indices below 3 give
    // 0..0.30 over the air range, the others -0.07..0.23.
    const float ab =
        (md < 3.0f ? 0.15f : 0.08f) + 0.025f * std::clamp(control(in, ModuleKind::Cab, "air"), -6.0f, 6.0f);
    std::array<Pos2, 96> pts{};
    for (int i = 0; i < 96; ++i) {
        const float u = static_cast<float>(i) / 95.0f;
        // Rises from 0 at the left edge; with lo at 0.11, u = 0.055 gives 0.5^2.2, about 0.22.
        // With lo at 0 the branch is not taken and the curve starts at full level.
        const float B = u < lo ? std::pow(u / std::max(lo, 0.02f), 2.2f) : 1.0f;
        // With hc at 0.74, u = 0.87 is halfway down the slope and gives 1 - 0.5^1.8, about 0.71.
        // The lower limit of 0.04 applies at the right edge, where the formula reaches 0.
        const float C =
            u > hc ? std::clamp(1.0f - std::pow((u - hc) / std::max(1.0f - hc, 0.05f), 1.8f), 0.04f, 1.0f) : 1.0f;
        const float v =
            std::clamp((0.52f + rb * bell(u, 0.18f, 0.12f) + ab * bell(u, 0.62f, 0.16f)) * B * C, 0.04f, 0.94f);
        pts[static_cast<std::size_t>(i)] = Pos2{x0 + u * (x1 - x0), base - v * scale};
    }
    filled_curve(in, f, pts, f.b - 4.0f, 0.26f, 0.08f, 1.5f);
}

void draw_exciter(ModuleScreenInput& in) {
    const Frame f(in);
    const float am = std::clamp(control(in, ModuleKind::Exciter, "amount"), 0.0f, 1.0f);
    const float k = std::clamp(control(in, ModuleKind::Exciter, "tone"), 0.0f, 1.0f) * 0.34f + 0.22f;
    const Pos2 O{f.l + k * f.W, f.b - 4.0f};
    const float L = f.H * (0.2f * in.input_level + 0.52f * am + 0.55f);
    for (int i = 0; i < 7; ++i) {
        const float fr = static_cast<float>(i) / 6.0f;
        // The fan opens from about -151 to -29 degrees, centred on straight up because y grows
        // downwards. The index inside the sine makes the rays sway out of step, by 0.04 radians at
        // most.
        const float a = -2.6389377f + 0.68f * kPi * fr + 0.04f * std::sin(1.4f * in.time + static_cast<float>(i));
        // Length can reach 1.27 canvas heights, so the tips are held inside. Each coordinate is
        // limited separately, which means a stopped ray changes its angle as well as its length.
        const Pos2 P{bounded(O.x + L * std::cos(a), f.l + 2.0f, f.r - 2.0f),
                     bounded(O.y + L * std::sin(a), f.t + 4.0f, f.b - 4.0f)};
        const Color32 c = mixed(f.colA, f.colB, fr);
        // A wide faint stroke goes under the thin bright one to give the ray a halo.
        line(in, O, P, 2.8f, scaled(c, f.pick(0.14f, 0.04f)));
        line(in, O, P, 1.1f, scaled(c, f.pick(0.84f, 0.34f)));
        if (f.lit) in.canvas.painter.circle_filled(P, 0.8f * am + 1.5f, scaled(gui_core::kWhite, 0.75f));
    }
    oled::glow_marker(in.canvas, O.x, O.y, 2.6f, f.colA);
}

// Three copies of one sine, a third of a turn apart, travel to the right together.
void draw_chorus(ModuleScreenInput& in) {
    const Frame f(in);
    const float rt = std::max(control(in, ModuleKind::Chorus, "rate"), 0.1f);
    const float depth = control(in, ModuleKind::Chorus, "depth");
    // The cap of 2.9 equals the slope's value at rate 6 (0.35 * 6 + 0.8), so the speed has no jump
    // there.
    const float sp = rt > 6.0f ? 2.9f : 0.35f * rt + 0.8f;
    // Depth likewise levels off at 1, where 0.24 + 0.14 = 0.38. With full input the amplitude is
    // 0.46 of the height, still inside the half above or below the middle.
    const float A = f.H * (0.08f * in.input_level + (depth > 1.0f ? 0.38f : 0.24f * std::max(depth, 0.0f) + 0.14f));
    static constexpr float kWidths[3] = {1.1f, 1.6f, 1.1f};
    for (int k = 0; k < 3; ++k) {
        const auto pts = sampled<96>(f, [&](float u, int) {
            return f.midY + A * std::sin(kTau * 1.6f * u - sp * in.time + static_cast<float>(k) * kTau / 3.0f);
        });
        oled::glow_line(in.canvas, pts, mixed(f.colA, f.colB, 0.5f * static_cast<float>(k)), kWidths[k],
                        f.pick(0.88f, 0.36f));
    }
}

// Two notches and a feedback peak sweep sideways along a level line, driven by one oscillator.
void draw_phaser(ModuleScreenInput& in) {
    const Frame f(in);
    const float rt = std::max(control(in, ModuleKind::Phaser, "rate"), 0.05f);
    const float sp = rt > 6.0f ? 2.8f : 0.35f * rt + 0.7f;
    const float s = 0.5f * std::sin(sp * in.time) + 0.5f;
    // The three positions share s, so they keep their spacing: the notches stay 0.3 apart with the
    // peak halfway between them.
    const float z1 = 0.2f + 0.35f * s, z2 = 0.5f + 0.35f * s, pk = 0.35f + 0.35f * s;
    const float fb = 0.25f * std::clamp(control(in, ModuleKind::Phaser, "feedback"), 0.0f, 0.9f);
    const float m = 0.65f * std::clamp(control(in, ModuleKind::Phaser, "depth"), 0.0f, 1.0f);
    const auto pts = sampled<96>(f, [&](float u, int) {
        const float v = (1.0f + fb * bell(u, pk, 0.09f)) * (1.0f - m * bell(u, z2, 0.07f)) * 0.62f *
                        (1.0f - m * bell(u, z1, 0.07f));
        return f.b - std::clamp(v, 0.08f, 0.92f) * f.H;
    });
    filled_curve(in, f, pts, f.b, 0.22f, 0.07f, 1.5f);
    // Repeats the curve's depth at a notch without the small influence of the peak: m = 0.65 gives
    // 0.62 * 0.35, about 0.22 of the height. A change to the 0.62 level must be made in both
    // places.
    const float ym = f.b - f.H * std::clamp(0.62f * (1.0f - m), 0.1f, 0.85f);
    oled::glow_marker(in.canvas, f.l + z1 * f.W, ym, 2.2f, f.colB);
    oled::glow_marker(in.canvas, f.l + z2 * f.W, ym, 2.2f, f.colB);
}

// A pulsing lamp on the left stands beside a wave of eight periods whose height is modulated by
// depth.
void draw_tremolo(ModuleScreenInput& in) {
    const Frame f(in);
    const float rt = std::min(std::max(control(in, ModuleKind::Tremolo, "rate"), 0.5f), 14.0f);
    const float dp = std::clamp(control(in, ModuleKind::Tremolo, "depth"), 0.0f, 1.0f);
    const float q = 0.5f * std::sin((0.25f * rt + 0.9f) * in.time) + 0.5f;
    const Pos2 P{f.l + 0.15f * f.W, f.midY};
    if (f.lit) oled::glow_spot(in.canvas, P.x, P.y, 7.0f * q + 16.0f, f.colB, (0.38f * dp + 0.32f) * q + 0.24f);
    oled::glow_marker(in.canvas, P.x, P.y, 1.2f * q + 3.2f, mixed(f.colA, f.colB, q));
    std::array<Pos2, 112> pts{};
    for (int j = 0; j < 112; ++j) {
        const float u = static_cast<float>(j) / 111.0f;
        const float a = kTau * u;
        const float env = std::sin((0.22f * rt + 1.2f) * a - 2.0f * in.time);
        // The envelope scales the wave between 1 - dp and 1: at depth 0.5 its narrowest places
        // keep half the height, and at depth 0 it has no effect.
        pts[static_cast<std::size_t>(j)] =
            Pos2{f.l + (0.27f + 0.71f * u) * f.W,
                 f.midY + 0.36f * f.H * std::sin(8.0f * a) * (1.0f - (0.5f - 0.5f * env) * dp)};
    }
    oled::glow_line_gradient(in.canvas, pts, f.colA, f.colB, 1.4f, f.pick(0.94f, 0.4f));
}

}  // namespace kestova::ui::screens
