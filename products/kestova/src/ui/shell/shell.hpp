// The whole standalone window, drawn once per pass from the frame's view: title bar, deck, status
// bar, split layout, the dialogs and, last, the window's keyboard shortcuts. The shell changes
// nothing itself: what a control asks for is an action in the returned list; the only state it
// writes is the UI flags.
#pragma once

#include <vector>

#include "app/core/action.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/ui_flags.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::shell {

// One pass of the window; the actions in push order, each once.
std::vector<app::core::Action> show(gui_core::Ui& root, const app::core::FrameView& view, app::core::UiFlags& flags);

// The window's keyboard shortcuts, after everything else in the frame: off while a dialog, a
// confirmation or a popup is open, and where the host keeps the keys. Redo (Ctrl+Shift+Z, else Ctrl+Y) before undo
// (Ctrl+Z), Space toggles bypass (both off while a text field has focus), Ctrl+Comma opens the
// settings. Each key press acts once.
void keyboard_shortcuts(gui_core::Context& ctx, const app::core::UiHostPolicy& host, bool undo_available,
                        bool redo_available, const app::core::UiFlags& flags, app::core::ActionQueue& queue);

}  // namespace kestova::ui::shell
