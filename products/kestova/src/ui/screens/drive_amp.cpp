// The boost, overdrive, amp head, pedal capture and EQ screens.
#include <array>

#include "ui/screens/screen_kit.hpp"

namespace kestova::ui::screens {

using namespace detail;

// The curve's height is a gain-dependent level plus a mid bump, multiplied by a low roll-off.
void draw_boost(ModuleScreenInput& in) {
    const Frame f(in);
    // Tight 30..320 moves the end of the roll-off from 0 to a quarter of the width; 175 gives
    // 0.125.
    const float h = 0.25f * std::clamp((control(in, ModuleKind::Boost, "tight") - 30.0f) / 290.0f, 0.0f, 1.0f);
    // Mid push -6..12 becomes -0.33..0.67. Subtracting 0.33 puts a setting of 0 at about 0.003,
    // practically no bump, and lower settings make a dip.
    const float bump = std::clamp((control(in, ModuleKind::Boost, "mid_push") + 6.0f) / 18.0f, 0.0f, 1.0f) - 0.33f;
    const float g =
        std::clamp((std::clamp(control(in, ModuleKind::Boost, "gain"), -12.0f, 18.0f) + 12.0f) / 30.0f, 0.0f, 1.0f);
    // Gain -12..18 lifts the level from 0.22 to 0.78; a gain of 3 gives 0.5.
    const float base = 0.56f * g + 0.22f;
    const auto pts = sampled<84>(f, [&](float u, int) {
        const float roll = u < h ? std::pow(u / std::max(h, 0.02f), 1.8f) : 1.0f;
        const float z = (u - 0.52f) / 0.22f;
        const float bell = std::exp(-z * z) * bump * 0.36f;
        // Even in silence a lit curve moves by 0.008 of the height; at full input it is 0.048.
        const float wobble = f.lit ? std::sin(2.4f * in.time - 5.0f * u) * 0.04f * (in.input_level + 0.2f) : 0.0f;
        return f.b - std::clamp(roll * (bell + base + wobble), 0.06f, 0.92f) * f.H;
    });
    filled_curve(in, f, pts, f.b, 0.28f, 0.09f, 1.6f);
}

// Plots a clipping curve with the input running from -1 at the left to 1 at the right, and lets a
// marker swing along it.
void draw_overdrive(ModuleScreenInput& in) {
    const Frame f(in);
    line(in, {f.l, f.midY}, {f.r, f.midY}, 0.75f, white_alpha(18));
    line(in, {(f.l + f.r) / 2.0f, f.t}, {(f.l + f.r) / 2.0f, f.b}, 0.75f, white_alpha(18));
    // Drive 0..36 steepens the curve from 1.4 to 9.9.
    const float k = std::clamp(control(in, ModuleKind::Drive, "drive") / 36.0f, 0.0f, 1.0f) * 8.5f + 1.4f;
    const float tn = std::clamp(control(in, ModuleKind::Drive, "tone"), 0.0f, 1.0f);
    const auto pts = sampled<96>(f, [&](float u, int) {
        const float s = 2.0f * u - 1.0f;
        // The halves differ on purpose of shape: at k = 1.4 the right end reaches about 0.92 and
        // the left about -0.78, because the negative side is less steep and is scaled by 0.94.
        const float c = s >= 0.0f ? std::tanh(1.15f * k * s) : 0.94f * std::tanh(0.85f * k * s);
        return f.midY - 0.42f * f.H * c;
    });
    oled::area_fill(in.canvas, pts, f.midY, f.colA, f.colB, f.pick(0.22f, 0.06f), 0.01f);
    oled::glow_line_gradient(in.canvas, pts, f.colA, f.colB, 1.6f, f.pick(0.95f, 0.42f));
    // The swing covers about 0.46 of the half-range in silence and grows to 0.96 at full input.
    const float swing =
        std::clamp(std::sin(2.2f * in.time) * (std::max(in.input_level, 0.24f) * 0.66f + 0.3f), -0.96f, 0.96f);
    // The swing is turned into an index, so the marker sits on a drawn point: 0 gives 47.5,
    // rounded to 48. The 95 must stay one less than the number of points sampled above.
    const auto i = static_cast<std::size_t>(std::min(std::round((swing + 1.0f) * 0.5f * 95.0f), 95.0f));
    oled::glow_marker(in.canvas, pts[i].x, pts[i].y, 1.2f * in.input_level + 2.6f, mixed(f.colA, f.colB, tn));
}

// Three glowing tubes stand on a base line at the left with sparks rising over them, and the tone
// curve fills the right. One glow value, G, drives both tubes and sparks.
void draw_amp(ModuleScreenInput& in) {
    const Frame f(in);
    const float gain = control(in, ModuleKind::Amp, "gain");
    // Gain 5 with activity 0.5 gives 0.21 + 0.22 + 0.24 = 0.67, plus a sway of up to 0.04. A dark
    // screen gets 0.
    const float G = f.lit
                        ? std::clamp(0.42f * in.amp_activity + (0.44f * std::clamp(gain / 10.0f, 0.0f, 1.0f) + 0.24f) +
                                         0.04f * std::sin(2.5f * in.time),
                                     0.0f, 1.0f)
                        : 0.0f;
    const float w2 = std::clamp(0.09f * f.W, 8.5f, 16.0f), h2 = std::clamp(0.68f * f.H, 16.0f, 50.0f);
    const float w1 = std::clamp(0.118f * f.W, 10.5f, 20.0f), h1 = std::clamp(0.8f * f.H, 20.0f, 60.0f);
    line(in, {f.l + 3.0f, f.b - 2.0f}, {f.l + 0.52f * f.W, f.b - 2.0f}, 1.2f, white_alpha(26));
    const float x1 = f.l + 0.12f * f.W, x2 = f.l + 0.25f * f.W, x3 = f.l + 0.41f * f.W;
    oled::glow_tube(in.canvas, x1, f.b - 2.0f, w2, h2, 0.9f * G);
    oled::glow_tube(in.canvas, x2, f.b - 2.0f, w2, h2, G);
    oled::glow_tube(in.canvas, x3, f.b - 2.0f, w1, h1, std::min(1.08f * G, 1.0f));

    if (f.lit && f.H > 44.0f) {
        static constexpr float kOffset[4] = {0.0f, 0.24f, 0.48f, 0.72f};
        static constexpr float kAlong[4] = {0.06f, 0.37f, 0.68f, 0.99f};
        for (int k = 0; k < 4; ++k) {
            // The offsets spread the four sparks over the cycle, and fract restarts a spark once
            // it has finished its rise.
            const float p = fract(1.5f * in.phase + kOffset[k]);
            const float x = x1 + kAlong[k] * (x3 - x1) + 3.0f * std::sin(kTau * p + static_cast<float>(k));
            const float y = f.b - 2.0f - 0.55f * h2 - p * 0.5f * f.H;
            // The factor 4p(1 - p) is 0 at both ends of the rise and 1 halfway, so a spark fades
            // out before it jumps back to its start.
            in.canvas.painter.circle_filled({x, y}, 0.6f * G + 1.1f,
                                            scaled(f.colB, 4.0f * p * (1.0f - p) * (0.45f * G + 0.28f)));
        }
    }

    const float x0 = f.l + 0.54f * f.W;
    const float s = (f.r - 2.0f) - x0;
    // The curve needs a canvas wider than about 56 (0.46 of the width less 2 must exceed 24); a
    // narrower one shows the tubes alone.
    if (s > 24.0f) {
        // Maps -12..12 to -0.5..0.5, so a control at 0 leaves its part of the curve flat.
        auto n = [](float v) { return std::clamp((v + 12.0f) / 24.0f, 0.0f, 1.0f) - 0.5f; };
        // Two controls share one bump. The weights add up to 1, which keeps hi within -0.5..0.5.
        const float hi =
            0.58f * n(control(in, ModuleKind::Amp, "treble")) + 0.42f * n(control(in, ModuleKind::Amp, "presence"));
        const float lo =
            0.55f * n(control(in, ModuleKind::Amp, "bass")) + 0.40f * n(control(in, ModuleKind::Amp, "depth"));
        const float md = 0.68f * n(control(in, ModuleKind::Amp, "mid"));
        std::array<Pos2, 84> pts{};
        for (int j = 0; j < 84; ++j) {
            const float X = static_cast<float>(j) / 83.0f;
            auto g = [X](float c) {
                const float z = (X - c) / 0.24f;
                return std::exp(-z * z);
            };
            // The ripple is added after the clamp and can pass 0.85 slightly; the bounded call
            // below keeps the point 6 units inside the canvas.
            const float v = std::clamp(lo * g(0.14f) + md * g(0.48f) + hi * g(0.84f), -0.85f, 0.85f) +
                            (f.lit ? 0.035f * in.input_level * std::sin(8.0f * X + 2.0f * in.time) : 0.0f);
            pts[static_cast<std::size_t>(j)] =
                Pos2{x0 + X * s, bounded(f.midY - 0.44f * (f.H - 8.0f) * v, f.t + 6.0f, f.b - 6.0f)};
        }
        oled::area_fill(in.canvas, pts, f.b - 4.0f, f.colA, f.colB, f.pick(0.24f, 0.07f), 0.01f);
        oled::glow_line_gradient(in.canvas, pts, f.colA, f.colB, 1.5f, f.pick(0.95f, 0.42f));
    }
}

// Two turning reels are joined by a line below their centres, with a small wave above the middle.
// Gain sets the spin and glow, mix the wave's height.
void draw_capture(ModuleScreenInput& in) {
    const Frame f(in);
    const float R = std::clamp(0.32f * f.H, 8.0f, 21.0f);
    const float g = std::clamp(control(in, ModuleKind::Capture, "gain") / 36.0f, 0.0f, 1.0f);
    const float mx = std::clamp(control(in, ModuleKind::Capture, "mix"), 0.0f, 1.0f);
    const Pos2 C[2] = {{f.l + 0.28f * f.W, f.midY + 2.0f}, {f.r - 0.28f * f.W, f.midY + 2.0f}};
    // Drawn before the reels, so their discs cover its ends.
    line(in, C[0] + gui_core::Vec2{0, 0.74f * R}, C[1] + gui_core::Vec2{0, 0.74f * R}, 1.6f,
         scaled(f.colA, f.pick(0.65f, 0.25f)));
    gui_core::Painter& p = in.canvas.painter;
    for (int i = 0; i < 2; ++i) {
        const Pos2 c = C[i];
        if (f.lit) oled::glow_spot(in.canvas, c.x, c.y, 1.35f * R, i == 0 ? f.colA : f.colB, 0.3f * g + 0.22f);
        p.circle_filled(c, R, rgb_hex(0x12141e));
        p.circle_stroke(c, R, gui_core::stroke(1.2f, scaled(f.colA, f.pick(0.82f, 0.32f))));
        for (int k = 0; k < 3; ++k) {
            // Three spokes a third of a turn apart. The second reel is 0.6 radians ahead, so the
            // two do not look identical, and both turn the same way.
            const float a =
                0.6f * static_cast<float>(i) + (1.4f * g + 1.2f) * in.time + static_cast<float>(k) * kTau / 3.0f;
            const gui_core::Vec2 d{std::cos(a), std::sin(a)};
            line(in, c + d * (0.28f * R), c + d * (0.84f * R), 1.3f, scaled(f.colB, f.pick(0.84f, 0.32f)));
        }
        p.circle_filled(c, 0.22f * R, rgb_hex(0xd8dce8));
    }
    const float F = 0.45f * (C[1].x - C[0].x);
    std::array<Pos2, 48> wave{};
    for (int j = 0; j < 48; ++j) {
        const float K = static_cast<float>(j) / 47.0f;
        // The wave is centred between the reels and spans 0.45 of the distance between their
        // centres; its amplitude runs from 2.6 to 10.6.
        wave[static_cast<std::size_t>(j)] =
            Pos2{(f.l + f.r) / 2.0f - F / 2.0f + K * F,
                 f.midY - 10.0f + std::sin(kTau * K + 2.5f * in.time) * (3.5f * in.input_level + 4.5f * mx + 2.6f)};
    }
    oled::glow_line(in.canvas, wave, f.colB, 1.3f, f.pick(0.85f, 0.28f));
}

// Layers the high-pass shade, 28 moving bars, the smooth gain curve and the band dots, in that
// order. Bars, curve and dots read the same eight gains.
void draw_eq(ModuleScreenInput& in) {
    const Frame f(in);
    // The order fixes the position from left to right: index n is drawn at n/7 of the width.
    static constexpr std::array<std::string_view, 8> kBands{"b80",  "b160", "b320", "b640",
                                                            "b1k2", "b2k5", "b5k",  "b10k"};
    std::array<float, 8> g{};
    for (std::size_t i = 0; i < 8; ++i) g[i] = control(in, ModuleKind::Eq, kBands[i]);

    const float hp = std::clamp(control(in, ModuleKind::Eq, "hpf"), 24.0f, 220.0f);
    // Settings up to 25 count as off and draw no shade. Above that the edge moves right, up to
    // 0.22 of the width; 122 gives 0.11.
    if (hp > 25.0f) {
        const float xh = f.l + std::clamp((hp - 24.0f) / 196.0f, 0.0f, 1.0f) * f.W * 0.22f;
        rect(in, {{f.l, f.t}, {xh, f.b}}, 2, straight(0xf43f5e, f.pick(26.0f, 10.0f)));
        line(in, {xh, f.t}, {xh, f.b}, 1.0f, straight(0xf43f5e, 130.0f));
    }

    // Interpolates between neighbouring bands for d in 0..7. Capping k at 6 keeps k + 1 inside the
    // array: d = 7 gives k = 6 and w = 1, which is the last band. A negative d would index before
    // the start.
    auto band_gain = [&](float d, bool smooth) {
        const int k = std::min(static_cast<int>(std::floor(d)), 6);
        float w = d - static_cast<float>(k);
        // Flattens the slope at the bands while leaving the values there unchanged.
        if (smooth) w = w * w * (3.0f - 2.0f * w);
        return g[static_cast<std::size_t>(k)] +
               (g[static_cast<std::size_t>(k) + 1] - g[static_cast<std::size_t>(k)]) * w;
    };
    const float pitch = f.W / 28.0f;
    const float bw = std::max(pitch - 1.5f, 1.5f);
    for (int i = 0; i < 28; ++i) {
        const float c = (static_cast<float>(i) + 0.5f) / 28.0f;
        const float gain = band_gain(7.0f * c, false);
        const float s = std::sin(0.65f * static_cast<float>(i) + 2.1f * in.time);
        // Gain scales the bar by 0.5 at -12 and 1.5 at 12. At gain 12 and full input a crest gives
        // 1.5 * 0.68 = 1.02, which the next line cuts to 0.9.
        const float hgt = std::max((gain / 24.0f + 1.0f) * ((0.5f * s + 0.5f) * 0.5f * in.input_level + 0.18f), 0.04f);
        const float top = f.b - std::min(hgt, 0.9f) * f.H;
        const float x = f.l + static_cast<float>(i) * pitch;
        const Color32 mix = mixed(f.colA, f.colB, c);
        rect(in, {{x, top}, {x + bw, f.b}}, 1, scaled(mix, f.pick(0.28f, 0.09f)));
        if (f.lit && f.H > 40.0f) {
            // The cap floats just above the bar but is held at the canvas top.
            const float y0 = std::max(top - 1.8f, f.t);
            rect(in, {{x, y0}, {x + bw, y0 + 1.6f}}, 1, scaled(mix, 0.8f));
        }
    }
    line(in, {f.l, f.midY}, {f.r, f.midY}, 0.75f, white_alpha(22));

    // A gain of 12 moves the curve by 0.42 of the height, a gain of 6 by 0.21.
    const auto pts = sampled<96>(f, [&](float e, int) {
        return bounded(f.midY - 0.42f * f.H * band_gain(7.0f * e, true) / 12.0f, f.t + 3.0f, f.b - 3.0f);
    });
    oled::glow_line_gradient(in.canvas, pts, f.colA, f.colB, 1.5f, f.pick(0.96f, 0.42f));

    if (f.H > 42.0f) {
        for (int n = 0; n < 8; ++n) {
            const float k = static_cast<float>(n) / 7.0f;
            const Color32 c = mixed(f.colA, f.colB, k);
            // At n/7 the curve evaluates to exactly band n, so the dots lie on it as long as both
            // use the same scale and bounds.
            in.canvas.painter.circle_filled(
                {f.l + k * f.W,
                 bounded(f.midY - 0.42f * f.H * g[static_cast<std::size_t>(n)] / 12.0f, f.t + 3.0f, f.b - 3.0f)},
                2.0f, f.lit ? c : scaled(c, 0.45f));
        }
    }
}

}  // namespace kestova::ui::screens
