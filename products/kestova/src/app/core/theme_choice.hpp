// The user's theme selection as the window shell hands it around: four bytes packed into one
// 32-bit word (byte 0 comfortable density when bit 0 is set, byte 1 reduced motion, byte 2
// appearance, byte 3 accent). The kit owns the type; the application uses it under its own name.
#pragma once

#include "ecomp/theme.hpp"

namespace kestova::app::core {

using ThemeChoice = ecomp::ThemeChoice;

}  // namespace kestova::app::core
