// Colour mixes, tints, the readable text colour and the button colours.
#include <algorithm>
#include <cmath>

#include "ecomp/paint.hpp"

namespace ecomp::paint {

// NaN is caught first because clamp would let it through and converting it to an integer is
// undefined. Other values are rounded, then limited: 300 gives 255 and -4 gives 0.
std::uint8_t channel(float v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

// Scales red, green and blue by alpha: {200, 100, 0} at alpha 128 becomes {100, 50, 0}. Applying
// it twice would darken the colour again.
Color32 premultiply(Color32 c) {
    if (c.a == 255) return c;
    if (c.a == 0) return {0, 0, 0, 0};
    const float f = static_cast<float>(c.a) / 255.0f;
    return {channel(c.r * f), channel(c.g * f), channel(c.b * f), c.a};
}

namespace {
template <class F>
Color32 per_byte(Color32 a, Color32 b, F&& f) {
    return {channel(f(a.r, b.r)), channel(f(a.g, b.g)), channel(f(a.b, b.b)), channel(f(a.a, b.a))};
}
}  // namespace

// Mixes the four bytes as they stand, alpha included, and premultiplies the result: 100 and 200 at
// t = 0.25 give 125 when both are opaque.
Color32 mix(Color32 a, Color32 b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return premultiply(per_byte(a, b, [t](float x, float y) { return x * (1.0f - t) + y * t; }));
}

// The same straight line between stored bytes as mix, in another arithmetic order, so a value near
// a half may round differently. It does not convert to linear light.
Color32 mix_linear(Color32 a, Color32 b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return premultiply(per_byte(a, b, [t](float x, float y) { return x + (y - x) * t; }));
}

Color32 tint_toward(Color32 c, bool toward_black, float t) {
    const float target = toward_black ? 0.0f : 255.0f;
    // Each byte moves the share t of its way to the target: 200 toward black at 0.1 gives 180.
    // Alpha is not tinted.
    auto f = [&](std::uint8_t v) { return channel(v * (1.0f - t) + target * t); };
    return premultiply({f(c.r), f(c.g), f(c.b), c.a});
}

// Runs from 0 for black to 1 for white. Alpha is ignored, so a translucent colour is rated by its
// stored bytes.
float luminance(Color32 c) {
    auto lin = [](std::uint8_t byte) {
        const float v = static_cast<float>(byte) / 255.0f;
        return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

Color32 readable_text_color(Color32 preferred, Color32 background) {
    const float lb = luminance(background);
    const Color32 target = lb > 0.4f ? gui_core::kBlack : gui_core::kWhite;
    Color32 c = preferred;
    for (int step = 0; step < 32; ++step) {
        const float lc = luminance(c);
        // The contrast ratio, lighter over darker: black on a background of luminance 0.5 gives
        // 0.55 / 0.05 = 11.
        if ((std::max(lc, lb) + 0.05f) / (std::min(lc, lb) + 0.05f) >= 4.5f) break;
        const Color32 next = mix(c, target, 0.15f);
        // Rounding can stop the progress: 252 mixed toward 255 gives 252.45, which is 252 again.
        // The result may then stay below the wanted contrast.
        if (next == c) break;
        c = next;
    }
    return c;
}

ButtonColors button_colors(const Theme& t, ButtonVariant variant, bool active) {
    const bool dark = t.dark;
    switch (variant) {
        case ButtonVariant::Primary:
            return {std::nullopt, t.accent, tint_toward(t.accent, true, dark ? 0.1f : 0.08f), t.on_accent};
        case ButtonVariant::Secondary:
            if (active) return {std::nullopt, t.accent_surface, t.accent_surface, t.accent_strong};
            if (dark) return {std::nullopt, mix(t.raised, t.subtle, 0.72f), mix(t.subtle, t.text, 0.06f), t.text};
            return {std::nullopt, mix(t.surface, t.subtle, 0.35f), t.subtle, t.text};
        case ButtonVariant::Ghost:
            if (active) return {std::nullopt, t.accent_surface, t.accent_surface, t.accent_strong};
            return {std::nullopt, gui_core::kTransparent, t.subtle, t.text};
        case ButtonVariant::DangerSubtle:
            return {std::nullopt, mix(t.raised, t.danger, dark ? 0.14f : 0.08f),
                    mix(t.raised, t.danger, dark ? 0.22f : 0.14f), t.danger};
        case ButtonVariant::Danger: {
            const Color32 d = dark ? mix(t.danger, gui_core::rgb(0xCE, 0x18, 0x3A), 0.8f) : t.danger;
            return {std::nullopt, d, tint_toward(d, true, 0.08f), gui_core::kWhite};
        }
    }
    // Reached only for a value outside the listed variants. The second call returns from its
    // Secondary case, so it goes no deeper.
    return button_colors(t, ButtonVariant::Secondary, active);
}

}  // namespace ecomp::paint
