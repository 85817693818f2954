// The window's left rail: a surface-coloured frame holding the Rigs / Modules tab switch and the
// chosen tab (the rig browser or the module list). It reads the frame's view, writes only the
// rail's own UI flags (tab, search text, category filter, text-entry flag, last-added module)
// and pushes every command onto the frame's queue.
//
// The caller clears `UiFlags::text_field_focused` before the rail each pass and runs the
// window's keyboard shortcuts after it, skipping them while the flag is set.
#pragma once

#include "app/core/action.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/ui_flags.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::rails {

// The frame and everything in it, in the region the caller gives (236 points wide in the window).
void show_left_rail(gui_core::Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags,
                    app::core::ActionQueue& queue);

}  // namespace kestova::ui::rails
