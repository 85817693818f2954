// A row of mutually exclusive segments on a rounded track; the selected one sits on a raised
// pill that fades in and out. The caller owns the selection index; an index outside the list
// selects nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "ecomp/icon_ids.hpp"
#include "ecomp/kit_types.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

struct Segment {
    std::string_view label;
    icons::IconId icon = icons::kNoIcon;
    bool enabled = true;
    // Shown on hover; for a disabled segment, why it cannot be chosen.
    std::string_view tooltip = {};
};

struct SegmentedMetrics {
    float height = 28.0f;
    float label_size = 12.5f;
    float track_radius = 6.0f;
    float pill_radius = 4.0f;
};
SegmentedMetrics segmented_metrics(SizeClass size, const Theme& theme);

class SegmentedControl {
public:
    // The id is combined with the enclosing area's id, so one id in two areas gives two controls.
    explicit SegmentedControl(gui_core::Id id) : id_(id) {}
    // A fixed total width (limited to the available width); natural width otherwise.
    SegmentedControl& width(float w) {
        width_ = w;
        return *this;
    }
    // False: a pointer click gives keyboard focus up instead of taking it.
    SegmentedControl& focus_on_click(bool on) {
        focus_on_click_ = on;
        return *this;
    }
    SegmentedControl& size(SizeClass s) {
        size_ = s;
        return *this;
    }

    // Marked changed when the selection changed in this frame.
    gui_core::Response show(gui_core::Ui& ui, std::size_t& selection, std::span<const Segment> segments) const;

private:
    std::optional<float> width_;
    gui_core::Id id_;
    bool focus_on_click_ = true;
    SizeClass size_ = SizeClass::ByDensity;
};

}  // namespace ecomp
