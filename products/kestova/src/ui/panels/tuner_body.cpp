/*
 * Connects the frame's view to the tuner readout for the dialog, either drawn directly or wrapped
 * as a callback that draws it later.
 */
#include "ui/panels/tuner_body.hpp"

#include "ui/panels/tuner.hpp"

namespace kestova::ui::panels::tuner {

bool tuner_listening(const app::core::FrameView& view) {
    return (view.input_available || view.demo_riff_playing) && !view.audio_problem;
}

void tuner_body(gui_core::Ui& ui, const app::core::FrameView& view, std::uint8_t& reference) {
    ui.set_width(ui.available_width());
    show_readout(ui, view.tuner_reading, reference, tuner_listening(view), false);
}

std::function<void(gui_core::Ui&)> tuner_body(const app::core::FrameView& view, std::uint8_t& reference) {
    // Captures both by reference, so the callback sees the index as it stands when it runs, and a
    // pick writes straight to the caller's variable.
    return [&view, &reference](gui_core::Ui& ui) { tuner_body(ui, view, reference); };
}

}  // namespace kestova::ui::panels::tuner
