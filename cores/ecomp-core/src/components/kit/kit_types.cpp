// Size classes and tones shared by the kit's controls.
#include "ecomp/kit_types.hpp"

namespace ecomp {

// Maps size classes to heights and tones to theme colours. size_height resolves the class first,
// so ByDensity gives 28 points in a comfortable theme and 24 otherwise.
SizeClass resolve_size(SizeClass size, const Theme& theme) {
    switch (size) {
        case SizeClass::ByDensity: return theme.comfortable ? SizeClass::Regular : SizeClass::Compact;
        case SizeClass::Compact:
        case SizeClass::Regular:
        case SizeClass::Large: return size;
    }
    // Reached only by a value that no case names; it counts as Large, matching the default height
    // below.
    return SizeClass::Large;
}

float size_height(SizeClass size, const Theme& theme) {
    switch (resolve_size(size, theme)) {
        case SizeClass::Compact: return 24.0f;
        case SizeClass::Regular: return 28.0f;
        default: return 34.0f;
    }
}

Color32 tone_color(const Theme& theme, Tone tone) {
    switch (tone) {
        case Tone::Accent: return theme.accent;
        case Tone::Success: return theme.success;
        case Tone::Warning: return theme.warning;
        case Tone::Danger: return theme.danger;
        // Both leave the switch and share the muted colour.
        case Tone::Neutral:
        case Tone::None: break;
    }
    return theme.muted;
}

}  // namespace ecomp
