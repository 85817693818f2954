// The Tone Sculptor strip at the top of the rack page's card list: four macro dials that each
// drive several module controls, four phase chips that load matching factory rigs, and a screen
// drawing the current sound. It keeps no state; every change is pushed as actions.
#pragma once

#include <array>
#include <string_view>

#include "app/core/action.hpp"
#include "app/core/frame_view.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::rack::sculptor {

struct SculptorPhase {
    std::string_view label;
    std::string_view label_zh;
    std::string_view rig;  // a factory rig
    std::string_view hover;
    std::string_view hover_zh;
};

extern const std::array<SculptorPhase, 4> kPhases;

// Draws the strip and pushes what the user did in this frame.
void show(gui_core::Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue);

}  // namespace kestova::ui::rack::sculptor
