// Small helpers the rail's widgets share: the language of the product texts and the keyboard
// focus outline.
#pragma once

#include <cstdint>

#include "ecomp/i18n.hpp"
#include "ecomp/theme.hpp"
#include "gui_core/painter.hpp"

namespace kestova::ui::rails {

// The product texts use their Chinese form when the interface is in Chinese.
using ecomp::i18n::chinese_active;

// Keyboard focus: a 1.5-point accent outline just inside the control.
inline void focus_outline(gui_core::Painter& painter, gui_core::Rect rect, std::uint8_t radius,
                          const ecomp::Theme& theme) {
    painter.rect_stroke(gui_core::shrink(rect, 0.75f), gui_core::CornerRadius::same(radius),
                        gui_core::stroke(1.5f, theme.accent), gui_core::StrokeKind::Inside);
}

}  // namespace kestova::ui::rails
