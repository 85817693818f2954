// The user's theme selection as the window shell hands it around: four bytes packed into one
// 32-bit word (byte 0 density, byte 1 reduced motion, byte 2 appearance, byte 3 accent).
#pragma once

#include <cstdint>

namespace kestova::app {

struct ThemeChoice {
  std::uint8_t density = 0;         // 0 comfortable
  std::uint8_t reduced_motion = 0;  // 0 off, 1 on
  std::uint8_t appearance = 2;      // 0 system, 1 light, 2 dark
  std::uint8_t accent = 1;          // 0 blue, 1 teal, 2 amber, 3 graphite

  constexpr std::uint32_t bits() const {
    return static_cast<std::uint32_t>(density) | static_cast<std::uint32_t>(reduced_motion) << 8 |
           static_cast<std::uint32_t>(appearance) << 16 | static_cast<std::uint32_t>(accent) << 24;
  }
  static constexpr ThemeChoice from_bits(std::uint32_t bits) {
    return ThemeChoice{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                       static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
  }

  friend constexpr bool operator==(const ThemeChoice&, const ThemeChoice&) = default;
};

static_assert(sizeof(ThemeChoice) == 4);

}  // namespace kestova::app
