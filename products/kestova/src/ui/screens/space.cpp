// The delay, reverb and limiter screens.
#include "ui/screens/screen_kit.hpp"

namespace kestova::ui::screens {

using namespace detail;

namespace {
constexpr float kPingPong = 2.0f;  // the delay mode whose taps alternate between two rows
}

void draw_delay(ModuleScreenInput& in) {
    const Frame f(in);
    const float T = std::clamp(control(in, ModuleKind::Delay, "time"), 20.0f, 1800.0f);
    const float fb = std::clamp(control(in, ModuleKind::Delay, "feedback"), 0.0f, 0.92f);
    const float mx = std::clamp(control(in, ModuleKind::Delay, "mix"), 0.0f, 1.0f);
    const float md = std::round(control(in, ModuleKind::Delay, "mode"));
    const float upper = f.t + 0.34f * f.H, lower = f.b - 0.3f * f.H;
    line(in, {f.l, upper}, {f.r, upper}, 0.75f, white_alpha(16));
    line(in, {f.l, lower}, {f.r, lower}, 0.75f, white_alpha(16));
    // Tap spacing as a share of the width: a time of 20 gives about 0.101 and 600 already gives
    // the cap of 0.14, so longer delays look equally spaced.
    const float s = std::clamp(T / 1200.0f * 0.08f + 0.1f, 0.09f, 0.14f);
    const float q = fract(2.4f * in.phase);
    for (int k = 0; k < 7; ++k) {
        const float kf = static_cast<float>(k);
        // Each tap is the feedback times the one before: at 0.5 with full mix, 1, 0.5, 0.25 and so
        // on. At zero feedback pow(0, 0) is 1, so the first tap still shows. A mix of 0 leaves 35
        // % of the height.
        const float a = std::pow(fb, kf) * (0.65f * mx + 0.35f);
        // The cap keeps late taps inside the frame: tap 6 at q = 0.5 and spacing 0.14 would land
        // at 0.99 and is held at 0.95.
        const float x = f.l + std::min(s * (kf + q) + 0.08f, 0.95f) * f.W;
        const float y = md == kPingPong ? (k % 2 == 0 ? upper : lower) : f.midY;
        const Color32 c = mixed(f.colA, f.colB, kf / 6.0f);
        line(in, {x, y - 0.18f * f.H * a}, {x, y + 0.18f * f.H * a}, 2.0f, scaled(c, f.pick(0.82f, 0.32f)));
        if (f.lit && a > 0.12f) oled::glow_marker(in.canvas, x, y, 2.0f * a + 1.4f, c);
    }
}

void draw_reverb(ModuleScreenInput& in) {
    const Frame f(in);
    const float R = 0.46f * std::min(f.W / 2.0f, f.H);
    const float S = std::clamp(control(in, ModuleKind::Reverb, "size"), 0.1f, 1.0f);
    const float mx = std::clamp(control(in, ModuleKind::Reverb, "mix"), 0.0f, 1.0f);
    const bool frozen = control(in, ModuleKind::Reverb, "freeze") >= 0.5f;
    const Color32 c0 = frozen ? rgb_hex(0x38bdf8) : f.colA;
    // A fixed phase stops the rings at p = 0.42, 0.67, 0.92 and 0.17; otherwise they grow with the
    // clock, a quarter cycle apart, and line up again when the phase wraps from 1 to 0.
    const float phi = frozen ? 0.42f : in.phase;
    const float cx = (f.l + f.r) / 2.0f, cy = f.midY;
    if (f.lit) oled::glow_spot(in.canvas, cx, cy, (0.38f * S + 1.0f) * R, c0, 0.3f * mx + 0.26f);
    for (int k = 0; k < 4; ++k) {
        const float p = fract(0.25f * static_cast<float>(k) + phi);
        const float rho = (p * (0.45f * S + 0.75f) + 0.28f) * R;
        // 65 points for 64 segments: the last repeats the first angle and closes the ellipse.
        std::array<Pos2, 65> ring{};
        for (int j = 0; j <= 64; ++j) {
            const float a = kTau * static_cast<float>(j) / 64.0f;
            ring[static_cast<std::size_t>(j)] = Pos2{cx + 1.48f * rho * std::cos(a), cy + rho * std::sin(a)};
        }
        // Moving rings fade as they grow; frozen ones fade by index instead, 0.62 down to 0.32.
        // The floor of 0.1 keeps the widest ring visible.
        const float lit_intensity =
            std::max(frozen ? 0.62f - 0.1f * static_cast<float>(k) : (1.0f - p) * (0.44f * mx + 0.42f), 0.1f);
        oled::glow_line(in.canvas, ring, mixed(c0, f.colB, p), 1.15f, f.lit ? lit_intensity : 0.16f);
    }
    if (f.lit) {
        const Color32 star = scaled(gui_core::kWhite, 0.7f);
        for (int j = 0; j < 7; ++j) {
            const float jf = static_cast<float>(j);
            if (frozen) {
                in.canvas.painter.circle_filled(
                    {cx + 0.36f * f.W * std::cos(2.001f * jf), cy + 0.32f * f.H * std::sin(2.697f * jf)}, 1.7f, star);
            } else {
                in.canvas.painter.circle_filled({cx + 0.36f * f.W * std::cos(2.001f * jf + 0.55f * in.time),
                                                 cy + 0.32f * f.H * std::sin(2.697f * jf - 0.385f * in.time)},
                                                1.2f, star);
            }
        }
    }
}

void draw_limiter(ModuleScreenInput& in) {
    const Frame f(in);
    // Maps -12..-0.1 to a share of the height: -6 gives 0.5, while -12 is raised to 0.15 and -0.1
    // lowered to 0.94 so the line stays off the edges.
    const float c = std::clamp(
        (std::min(std::max(control(in, ModuleKind::Limiter, "ceiling"), -12.0f), -0.1f) + 12.0f) / 12.0f, 0.15f, 0.94f);
    const float cy = f.b - c * f.H;
    const auto pts = sampled<96>(f, [&](float u, int) {
        // The min flattens humps at the ceiling line. They peak at 0.84 without input and at 1.09
        // with full input, so a louder signal is cut more.
        const float v =
            std::min(std::fabs(std::sin(kTau * 2.5f * u - 2.4f * in.time)) * 0.44f + 0.4f + 0.25f * in.input_level, c);
        return f.b - v * f.H;
    });
    filled_curve(in, f, pts, f.b, 0.26f, 0.08f, 1.5f);
    const Color32 red = rgb_hex(0xfb7185);
    line(in, {f.l, cy}, {f.r, cy}, 3.0f, scaled(red, f.pick(0.2f, 0.07f)));
    line(in, {f.l, cy}, {f.r, cy}, 1.2f, scaled(red, f.pick(0.9f, 0.4f)));
    if (cy - f.t > 2.0f) rect(in, {{f.l, f.t}, {f.r, cy}}, 2, scaled(red, f.pick(0.07f, 0.02f)));
}

}  // namespace kestova::ui::screens
