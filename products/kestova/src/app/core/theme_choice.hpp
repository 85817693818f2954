// The user's theme selection as the window shell hands it around: four bytes packed into one
// 32-bit word (byte 0 comfortable density when bit 0 is set, byte 1 reduced motion, byte 2
// appearance, byte 3 accent). The kit's own choice has the same bytes; the interface converts
// where it hands the choice to the kit, so the model names no kit type.
#pragma once

#include <cstdint>

namespace kestova::app::core {

struct ThemeChoice {
    std::uint8_t comfortable = 0;     // bit 0 set: comfortable density; clear: compact
    std::uint8_t reduced_motion = 0;  // bit 0 set: animations jump to their end
    std::uint8_t appearance = 2;      // 0 system, 1 light, 2 dark
    std::uint8_t accent = 1;          // 0 blue, 1 teal, 2 amber, 3 graphite

    constexpr std::uint32_t bits() const {
        return static_cast<std::uint32_t>(comfortable) | static_cast<std::uint32_t>(reduced_motion) << 8 |
               static_cast<std::uint32_t>(appearance) << 16 | static_cast<std::uint32_t>(accent) << 24;
    }
    static constexpr ThemeChoice from_bits(std::uint32_t bits) {
        return ThemeChoice{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                           static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    }

    friend constexpr bool operator==(const ThemeChoice&, const ThemeChoice&) = default;
};
static_assert(sizeof(ThemeChoice) == 4);

}  // namespace kestova::app::core
