// The window's content panes. The left rail, the rack page, the deck and the studio rail are
// drawn elsewhere; the shell calls each here, in place, once per frame.
#pragma once

#include "app/core/action.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/ui_flags.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::shell {

void show_left_rail(gui_core::Ui& area, const app::core::FrameView& view, app::core::UiFlags& flags,
                    app::core::ActionQueue& queue);
void show_rack_area(gui_core::Ui& area, const app::core::FrameView& view, app::core::UiFlags& flags, bool rail_hidden,
                    app::core::ActionQueue& queue);
void show_studio_rail(gui_core::Ui& area, const app::core::FrameView& view, app::core::UiFlags& flags,
                      app::core::ActionQueue& queue);
void show_deck(gui_core::Ui& area, const app::core::FrameView& view, app::core::UiFlags& flags,
               app::core::ActionQueue& queue);

// The main pane: its frame, the audio alert while audio is not available, and the rack page.
void main_pane_frame(gui_core::Ui& area, const app::core::FrameView& view, app::core::UiFlags& flags,
                     app::core::ActionQueue& queue, bool rail_hidden);
// The alert over the main pane; "Dismiss" hides it until the error text changes.
void audio_alert(gui_core::Ui& area, std::string_view error_text, bool settings_open, app::core::ActionQueue& queue);

}  // namespace kestova::ui::shell
