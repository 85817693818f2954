// Which control a module card draws for each catalogue control, and the rack fader's arithmetic
// between its handle position and the control's value.
#pragma once

#include <cstdint>
#include <optional>

#include "domain/catalogue.hpp"

namespace kestova::ui::widgets {

enum class ControlWidget : std::uint8_t { Toggle, Fader, Knob, Choice };

// Two-way choices and switch-styled controls toggle, the fader style fades, other continuous
// controls are knobs, and everything else is a row of choices.
ControlWidget classify(const domain::ControlDescriptor& descriptor);

inline constexpr float kFaderTrackHeight = 42.0f;

// Position change per point of vertical pointer travel: one track height spans the range, or a
// fine 0.002 per point with Shift.
float fader_step(bool shift, float track_height = kFaderTrackHeight);

// The handle position after a frame's vertical drag (points, down positive); none when the
// movement is too small to count.
std::optional<float> fader_dragged(float position, float drag_dy, bool shift);

// Position of a value on the fader (the descriptor's taper) and back.
float fader_position(const domain::ControlDescriptor& descriptor, float value);
float fader_value(const domain::ControlDescriptor& descriptor, float position);

}  // namespace kestova::ui::widgets
