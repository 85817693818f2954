// The tuner readout: the note, its cents and the reference tuning, embedded in the rack page or
// shown in the tuner dialog.
#pragma once

#include <cstdint>
#include <optional>

#include "gui_core/ui.hpp"
#include "pitch_core/tuner.hpp"

namespace kestova::ui::panels::tuner {

// For now a labelled placeholder of the readout's height.
void show_readout(gui_core::Ui& ui, const std::optional<pitch_core::TunerReading>& reading, std::uint8_t reference,
                  bool live, bool embedded);

}  // namespace kestova::ui::panels::tuner
