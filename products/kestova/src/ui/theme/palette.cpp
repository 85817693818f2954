/*
 * Turns colour texts into colours and measures and adjusts contrast. Channels are linearised and
 * weighted into a luminance, and two luminances give a ratio; readable_on and contrast_mix both
 * search by recomputing that ratio after each small step.
 */
#include "ui/theme/palette.hpp"

#include <algorithm>
#include <cmath>

namespace kestova::ui::theme::palette {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

double linear_channel(std::uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The cast drops the fraction, so a caller that wants rounding must round first, as readable_on
// does.
std::uint8_t clamp_byte(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

// (1 − t) × a + t × b per channel, truncated, opaque.
Color32 blend(Color32 a, Color32 b, double t) {
    auto ch = [t](std::uint8_t x, std::uint8_t y) { return clamp_byte((1.0 - t) * x + t * y); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), 0xff};
}

}  // namespace

Color32 parse_hex(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Counts bytes, which keeps the pair indexing below inside the text.
    if (text.size() != 6) return kFallbackColor;
    std::uint8_t ch[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = hex_digit(text[2 * i]);
        const int lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return kFallbackColor;
        ch[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return {ch[0], ch[1], ch[2], 0xff};
}

double relative_luminance(Color32 c) {
    return 0.2126 * linear_channel(c.r) + 0.7152 * linear_channel(c.g) + 0.0722 * linear_channel(c.b);
}

double contrast_ratio(Color32 a, Color32 b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color32 readable_on(Color32 fg, Color32 bg) {
    if (contrast_ratio(fg, bg) >= 4.5) return fg;
    // 38.25 is 15% of 255, so on a dark background a step goes 15% of the way to white, otherwise
    // 15% towards black: channel 96 becomes 120 or 82.
    const double k = relative_luminance(bg) > 0.4 ? 0.0 : 38.25;
    auto step = [k](std::uint8_t c) { return clamp_byte(std::round(c * 0.85 + k)); };
    Color32 c = fg;
    for (;;) {
        const Color32 next{step(c.r), step(c.g), step(c.b), 0xff};
        const bool moved = next != c;
        c = next;
        // Rounding can stall a step before black or white (3 gives 2.55, back to 3), so the moved
        // test ends the loop when 4.5 is out of reach.
        if (contrast_ratio(c, bg) >= 4.5 || !moved) return c;
    }
}

float contrast_mix(const ecomp::Theme& theme) {
    const ecomp::Theme reference = ecomp::Theme::default_theme();
    const double wanted = contrast_ratio(blend(reference.surface, reference.muted, 0.4), reference.surface);
    // The min makes the last step land on 1.0 and end the loop; 1.0 is returned without testing
    // its contrast.
    for (float t = 0.4f; t < 1.0f; t = std::min(t + 0.02f, 1.0f))
        if (contrast_ratio(blend(theme.surface, theme.muted, t), theme.surface) >= wanted) return t;
    return 1.0f;
}

}  // namespace kestova::ui::theme::palette
