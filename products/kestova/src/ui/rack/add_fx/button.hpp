// The rack toolbar's Add FX button and its popover listing the modules not in the chain, grouped
// by rack section. The popover's open flag lives in the UI flags; adding a module closes it.
#pragma once

#include <functional>

#include "app/core/action.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/ui_flags.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::rack::add_fx {

struct Popover {
    gui_core::Id id;
    gui_core::Rect anchor;  // the button that opens it
    float width = 228.0f;
    bool prefer_above = false;
};

// Shows the popover beside its anchor while `open` is set and runs the content at the
// popover's width; Escape (when no other popup was open) or a press outside the popover and its
// anchor clears the flag.
void add_fx_popover(const Popover& popover, gui_core::Context& ctx, bool& open,
                    const std::function<void(gui_core::Ui&, float)>& content);

// The button, or a disabled "All 16 loaded" when the chain is full, and the popover while open.
void add_fx_button(gui_core::Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags,
                   app::core::ActionQueue& queue);

}  // namespace kestova::ui::rack::add_fx
