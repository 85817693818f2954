// Keeps every parameter drag closed. A fader or knob that opened a gesture reports it in each pass
// while the drag runs; when its control vanishes mid-drag (its module switched off by an undo or by
// the host, removed, or its card collapsed) nobody reports it any more, and the page ends the
// gesture itself, so the host never keeps an edit open for a control the user can no longer let go.
#pragma once

#include "app/core/action.hpp"
#include "gui_core/context.hpp"

namespace kestova::ui::widgets::gesture_guard {

// A control pushed BeginParameterGesture for this target.
void began(gui_core::Context& ctx, const app::core::ParamTarget& target);
// The control's drag is still running in this pass.
void running(gui_core::Context& ctx, const app::core::ParamTarget& target);
// The control pushed EndParameterGesture for this target.
void ended(gui_core::Context& ctx, const app::core::ParamTarget& target);
// Last in the page's pass: an open gesture no control reported in this pass is ended here.
void finish(gui_core::Context& ctx, app::core::ActionQueue& queue);

}  // namespace kestova::ui::widgets::gesture_guard
