// The tuner dialog's body: the tuner readout across the dialog's width, without its heading. The
// window shell hands it to the tuner dialog.
#pragma once

#include <cstdint>
#include <functional>

#include "app/core/frame_view.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::panels::tuner {

// The dialog listens while there is live input or a demo riff plays, and no audio problem.
bool tuner_listening(const app::core::FrameView& view);

// `reference` is the UI flags' tuning index; a pick in the panel writes it.
void tuner_body(gui_core::Ui& ui, const app::core::FrameView& view, std::uint8_t& reference);

// The body as the tuner dialog takes it; view and index must outlive the frame.
std::function<void(gui_core::Ui&)> tuner_body(const app::core::FrameView& view, std::uint8_t& reference);

}  // namespace kestova::ui::panels::tuner
