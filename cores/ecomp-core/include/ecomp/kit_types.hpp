// Bytes the kit's controls share: the size class that sets their height and the status tone of
// dots and badges.
#pragma once

#include <cstdint>

#include "ecomp/paint.hpp"
#include "ecomp/theme.hpp"

namespace ecomp {

// 0 follows the theme's density (28 points comfortable, 24 compact); 1 is 24, 2 is 28, 3 is 34.
enum class SizeClass : std::uint8_t { ByDensity = 0, Compact = 1, Regular = 2, Large = 3 };

// Status colour of dots and badges; None where the colour is optional.
enum class Tone : std::uint8_t { Neutral = 0, Accent = 1, Success = 2, Warning = 3, Danger = 4, None = 5 };

using ButtonKind = paint::ButtonVariant;

// The size class with ByDensity resolved by the theme's density; a byte past Large reads as Large.
SizeClass resolve_size(SizeClass size, const Theme& theme);
// Height in points of every control that takes a size class.
float size_height(SizeClass size, const Theme& theme);
// The theme colour of a tone (muted for Neutral and None).
Color32 tone_color(const Theme& theme, Tone tone);

}  // namespace ecomp
