// Fading a colour the way the eye expects: in linear light, not in stored sRGB bytes.
#pragma once

#include "gui_core/math.hpp"

namespace ecomp::paint {

// The colour converted to linear light, all four premultiplied channels multiplied by f
// (clamped to 0..1, NaN as 0) and converted back.
gui_core::Color32 scale_linear(gui_core::Color32 c, float f);

}  // namespace ecomp::paint
