// The kit's colour record and the user's theme choice it is derived from.
#pragma once

#include <cstdint>

#include "gui_core/context.hpp"
#include "gui_core/style.hpp"

namespace ecomp {

using gui_core::Color32;

enum class Appearance : std::uint8_t { System = 0, Light = 1, Dark = 2 };
enum class Accent : std::uint8_t { Blue = 0, Teal = 1, Amber = 2, Graphite = 3 };

// The user's selection as the application hands it around: four bytes packed into one 32-bit
// word, byte 0 the least significant. Only bit 0 of the first two bytes is read.
struct ThemeChoice {
    std::uint8_t comfortable = 0;     // bit 0 set: comfortable density; clear: compact
    std::uint8_t reduced_motion = 0;  // bit 0 set: animations jump to their end
    std::uint8_t appearance = 2;      // an Appearance
    std::uint8_t accent = 1;          // an Accent

    constexpr std::uint32_t bits() const {
        return static_cast<std::uint32_t>(comfortable) | static_cast<std::uint32_t>(reduced_motion) << 8 |
               static_cast<std::uint32_t>(appearance) << 16 | static_cast<std::uint32_t>(accent) << 24;
    }
    static constexpr ThemeChoice from_bits(std::uint32_t bits) {
        return ThemeChoice{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                           static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    }
    constexpr bool is_comfortable() const { return (comfortable & 1) != 0; }
    constexpr bool reduces_motion() const { return (reduced_motion & 1) != 0; }
    // The choice arrives as a raw word, so a byte past its table is possible: an appearance
    // past Dark reads as Dark and an accent past Graphite as Blue, as in the default theme.
    constexpr Appearance appearance_value() const {
        return appearance <= 2 ? static_cast<Appearance>(appearance) : Appearance::Dark;
    }
    constexpr Accent accent_value() const { return accent <= 3 ? static_cast<Accent>(accent) : Accent::Blue; }

    friend constexpr bool operator==(const ThemeChoice&, const ThemeChoice&) = default;
};
static_assert(sizeof(ThemeChoice) == 4);

// Fourteen opaque colours and three flags; every kit widget paints from the one in effect.
struct Theme {
    Color32 background;      // window and panel background
    Color32 surface;         // resting fill of controls and cards
    Color32 raised;          // windows, menus, text fields, raised cards
    Color32 text;            // body text
    Color32 muted;           // secondary text
    Color32 border;          // separators and outlines
    Color32 accent;          // selection and primary fills
    Color32 accent_strong;   // the accent as a foreground: links, focused strokes, active text
    Color32 on_accent;       // text on an accent fill
    Color32 accent_surface;  // surface tinted with the accent: selected and active fills
    Color32 subtle;          // quiet fills, hover of neutral controls
    Color32 danger;
    Color32 success;
    Color32 warning;
    bool reduced_motion = false;
    bool dark = true;
    bool comfortable = true;

    friend bool operator==(const Theme&, const Theme&) = default;

    // The context is read only for Appearance::System (the operating system's theme as the
    // shell last reported it; no report gives the light palette).
    static Theme from_choice(ThemeChoice choice, const gui_core::Context& ctx);
    // Dark palette, Blue accent, comfortable, motion on: the fallback wherever no theme is found.
    static Theme default_theme();
    // A theme read back from a style the kit did not build.
    static Theme from_style(const gui_core::Style& style);
    // The installed theme with every colour taken over that changed in the style since it was
    // installed with `installed_with`.
    static Theme reconcile(const Theme& installed, const gui_core::Style& installed_with,
                           const gui_core::Style& current);
    // Writes this theme into the GUI library's style.
    void build_style(gui_core::Style& style) const;
};

}  // namespace ecomp
