// The product's small colour toolkit on top of the kit's theme: the catalogue's colour texts,
// contrast between two colours, making a colour readable on a background, and the dimming factor
// that keeps a bypassed rig's controls as legible as the kit's muted text. Pure functions.
#pragma once

#include <string_view>

#include "ecomp/theme.hpp"

namespace kestova::ui::theme::palette {

using gui_core::Color32;

// What a malformed colour text gives: the catalogue's green.
inline constexpr Color32 kFallbackColor{0x6a, 0xd4, 0x76, 0xff};

// "#rrggbb" (any number of leading "#") → the opaque colour; anything else gives the fallback.
Color32 parse_hex(std::string_view text);
// Relative luminance of the colour's channels, alpha ignored.
double relative_luminance(Color32 c);
// The usual contrast ratio between two colours, 1..21, alpha ignored.
double contrast_ratio(Color32 a, Color32 b);
// The foreground itself when its contrast against the background is at least 4.5; otherwise
// darkened (light background) or lightened (dark background) step by step until it is, or until
// a step no longer changes it. The result is opaque whenever it was adjusted.
Color32 readable_on(Color32 fg, Color32 bg);
// 0.4..1.0 in steps of 0.02: the smallest mix of muted text into the surface that is as legible
// in this theme as the 0.4 mix is in the kit's default theme.
float contrast_mix(const ecomp::Theme& theme);

}  // namespace kestova::ui::theme::palette
