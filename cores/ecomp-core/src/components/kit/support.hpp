// Small pieces every kit control paints with: eased hover values, focus rings, pressed fills.
#pragma once

#include <cmath>

#include "ecomp/animation.hpp"
#include "ecomp/kit_types.hpp"
#include "ecomp/paint.hpp"
#include "gui_core/ui.hpp"

namespace ecomp::detail {

inline constexpr float kHoverSeconds = 0.1f;
inline constexpr float kStateSeconds = 0.16f;

// An eased 0..1 value under key toward target, jumping under reduced motion.
inline float eased(gui_core::Context& ctx, gui_core::Id key, bool on, float seconds, const Theme& theme) {
    return animation::transition(ctx, key.value(), on ? 1.0f : 0.0f, seconds, Easing::EaseOutCubic,
                                 theme.reduced_motion, false)
        .value;
}

inline gui_core::CornerRadius radius(float r) { return gui_core::CornerRadius::from_float(r); }

// A 1.5-point ring drawn inside the rect inset by 0.75.
inline void focus_ring(gui_core::Painter& p, gui_core::Rect rect, float r, Color32 color) {
    p.rect_stroke(gui_core::shrink(rect, 0.75f), radius(r), gui_core::stroke(1.5f, color),
                  gui_core::StrokeKind::Inside);
}

// Accent rings for the quiet kinds, the text colour on the solid ones.
inline Color32 focus_color(const Theme& theme, ButtonKind kind) {
    return kind == ButtonKind::Primary || kind == ButtonKind::Danger ? theme.text : theme.accent;
}

// The fill of a pressed control: the hover fill darkened (dark theme) or lightened (light).
inline Color32 pressed_fill(const Theme& theme, Color32 hover_fill) {
    return paint::tint_toward(hover_fill, theme.dark, 0.08f);
}

inline bool finite(float v) { return std::isfinite(v); }

}  // namespace ecomp::detail
