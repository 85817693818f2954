// The macro strip's dial row: one dial per item showing its 0..1 value as 0-100 %, each in the
// item's own accent, reporting which item the user changed.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "ecomp/macro_strip.hpp"
#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

// MacroStrip and MacroStripItem, the builders the dial row reads, are the macro strip's own.

struct DialStripChange {
    std::size_t index = 0;
    float value = 0.0f;  // 0..1
};

namespace dial_strip {
// Cell width of n dials in the available width: 62..118 points.
float cell_width(float available, std::size_t n);
}  // namespace dial_strip

class DialStrip {
public:
    DialStrip(const MacroStrip& strip, std::span<const MacroStripItem> items) : strip_(strip), items_(items) {}
    // The item changed in this frame, if any (the last one when several were).
    std::optional<DialStripChange> show(gui_core::Ui& ui, const Theme& theme) const;

private:
    const MacroStrip& strip_;
    std::span<const MacroStripItem> items_;
};

}  // namespace ecomp
