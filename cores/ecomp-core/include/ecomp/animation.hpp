// Animation for immediate-mode widgets: a looping phase clock and an eased transition of one
// number toward a target. Both keep their few numbers in the context's temporary memory under
// a fixed name combined with the caller's salt, so every widget instance has its own entry.
#pragma once

#include <concepts>
#include <cstdint>

#include "gui_core/context.hpp"

namespace ecomp {

// Easing curves. Stored as a byte; any value above Smoothstep behaves as Smoothstep.
enum class Easing : std::uint8_t { Linear = 0, EaseOutCubic = 1, Smoothstep = 2 };

// e(x) for x in [0, 1].
float ease(Easing e, float x);

struct TransitionValue {
    float value = 0.0f;
    bool animating = false;
};

namespace animation {

// Phase in [0, 1) of a clock that loops every `period` seconds while `active`; 0 (and the clock
// stopped) when inactive, reduced or the period is not a positive finite number.
float cycle(gui_core::Context& ctx, std::uint64_t salt, float period, bool reduce, bool active);

// Moves toward `target` over `duration` seconds; the first call shows the target at once.
// `snap` jumps straight to the target. With `scale_by_distance` a leg that travels less than 1
// takes proportionally less time. Asks for a repaint while animating.
TransitionValue transition(gui_core::Context& ctx, std::uint64_t salt, float target, float duration, Easing easing,
                           bool snap, bool scale_by_distance);

// An on/off state as a value in [0, 1]; with reduced motion it jumps.
float transition_toggle(bool reduced_motion, gui_core::Context& ctx, std::uint64_t salt, bool on, float duration,
                        Easing easing);

// The same, reading the flag from the theme in effect.
template <class ThemeLike>
requires requires(const ThemeLike& t) {
    { t.reduced_motion } -> std::convertible_to<bool>;
}
float transition_toggle(const ThemeLike& theme, gui_core::Context& ctx, std::uint64_t salt, bool on, float duration,
                        Easing easing) {
    return transition_toggle(static_cast<bool>(theme.reduced_motion), ctx, salt, on, duration, easing);
}

}  // namespace animation
}  // namespace ecomp
