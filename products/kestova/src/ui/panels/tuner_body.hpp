// The tuner dialog's body: the tuner readout across the dialog's width, without its heading.
#pragma once

#include <cstdint>

#include "app/frame_view.hpp"
#include "gui_core/ui.hpp"
#include "ui/dialogs/shells.hpp"

namespace kestova::ui::dialogs {

// The dialog listens while there is live input or a demo riff plays, and no audio problem.
bool tuner_listening(const app::FrameView& view);

// `reference` is the UI flags' tuning index; a pick in the panel writes it.
void tuner_body(gui_core::Ui& ui, const app::FrameView& view, std::uint8_t& reference);

// The body as the tuner shell takes it; view and index must outlive the frame.
Body tuner_body(const app::FrameView& view, std::uint8_t& reference);

}  // namespace kestova::ui::dialogs
