/*
 * Looks up a control's value by its identifier and turns float choice values into integers, with 0
 * for an unknown identifier or a NaN.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "backend/modules/processor.hpp"

namespace kestova::backend::modules {

float read_control(const ModuleSettings& values, const ModuleDescriptor& descriptor, std::string_view id) {
    const auto controls = controls_of(descriptor);
    const std::size_t n = std::min(controls.size(), kValueSlots);
    for (std::size_t i = 0; i < n; ++i) {
        if (control_id(controls[i]) == id) return slot_value(values, i);
    }
    return 0.0f;
}

std::int32_t choice_index(float value) {
    if (std::isnan(value)) return 0;
    const float r = std::round(value);
    // As a float this constant is 2^31, one past the largest int32, so equality must saturate too:
    // the cast below would be undefined.
    if (r >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

}  // namespace kestova::backend::modules
