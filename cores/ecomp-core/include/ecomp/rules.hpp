// Two small painting pieces: the fading rule, a 1.6 px band that is transparent at both inset
// ends and reaches its full colour in the middle, and the short upright separator between groups
// of controls.
#pragma once

#include "gui_core/painter.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

namespace card {
// Uses the rectangle's left edge, top and right edge. The inset is 15 % of the width, at most
// 16 px; a rule with no room between its insets paints nothing. The colour is faded to the
// opacity in linear light.
void fading_rule(gui_core::Painter& painter, gui_core::Rect rect, gui_core::Color32 colour, float opacity);
// The same with an inset of at most 14 px.
void fading_rule_narrow(gui_core::Painter& painter, gui_core::Rect rect, gui_core::Color32 colour, float opacity);
}  // namespace card

namespace separator {
// 13 x 18 px of the layout with a 1 px border-coloured line down its centre, when visible.
gui_core::Response vertical(gui_core::Ui& area);
}  // namespace separator

}  // namespace ecomp
