#include "ui/dialogs/tuner.hpp"

#include "ui/panels/tuner.hpp"

namespace kestova::ui::dialogs {

bool tuner_listening(const app::FrameView& view) {
    return (view.input_available || view.demo_riff_playing) && !view.audio_problem;
}

void tuner_body(gui_core::Ui& ui, const app::FrameView& view, std::uint8_t& reference) {
    ui.set_width(ui.available_width());
    panels::tuner::show_readout(ui, view.tuner_reading, reference, tuner_listening(view), false);
}

Body tuner_body(const app::FrameView& view, std::uint8_t& reference) {
    return [&view, &reference](gui_core::Ui& ui) { tuner_body(ui, view, reference); };
}

}  // namespace kestova::ui::dialogs
