#include "ui/widgets/value_controls.hpp"

#include <algorithm>
#include <cmath>

namespace kestova::ui::widgets {

using domain::ControlStyle;

ControlWidget classify(const domain::ControlDescriptor& d) {
    if ((d.is_choice() && d.choice_count() == 2) || d.style == ControlStyle::Switch) return ControlWidget::Toggle;
    if (!d.is_choice() && d.style == ControlStyle::Fader) return ControlWidget::Fader;
    if (!d.is_choice() && d.style != ControlStyle::Selector) return ControlWidget::Knob;
    return ControlWidget::Choice;
}

float fader_step(bool shift, float track_height) { return shift ? 0.002f : 1.0f / std::max(track_height, 24.0f); }

std::optional<float> fader_dragged(float position, float drag_dy, bool shift) {
    const float delta = -drag_dy * fader_step(shift);
    if (!(std::fabs(delta) > 0.000001f)) return std::nullopt;
    return std::clamp(position + delta, 0.0f, 1.0f);
}

float fader_position(const domain::ControlDescriptor& d, float value) { return d.to_normalized(value); }
float fader_value(const domain::ControlDescriptor& d, float position) { return d.from_normalized(position); }

}  // namespace kestova::ui::widgets
