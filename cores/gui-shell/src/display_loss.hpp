// The X connection's loss, told to the shell. Kept apart from the shell so that Xlib's macros
// (None, True, Status...) never meet the GUI library's names.
#pragma once

namespace gui_shell::display_loss {

// Xlib calls `on_lost` when the connection to the display breaks. Xlib cannot go on after it:
// `on_lost` must not return.
void watch(void (*on_lost)());

}  // namespace gui_shell::display_loss
