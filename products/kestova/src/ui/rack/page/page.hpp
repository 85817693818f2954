// The rack page: a header row with the chain's title, the active count and the edit toolbar,
// then a scrolling column with the optional output section, the Tone Sculptor strip and one card
// per module of the chain, and the card drag. It reads the frame's view and the UI flags and
// reports every gesture as an action; it writes only UI flags and its own GUI memory.
#pragma once

#include <span>
#include <string>

#include "app/core/action.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/ui_flags.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::rack::page {

void show(gui_core::Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags, bool show_output_section,
          app::core::ActionQueue& queue);

// The expand state a card is drawn with.
bool effectively_expanded(const app::core::UiFlags& flags, const domain::RackState& rack, domain::ModuleKind kind);

// "{} of {} active", or its Chinese form.
std::string active_count_text(const domain::RackState& rack, bool zh);

}  // namespace kestova::ui::rack::page
