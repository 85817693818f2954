// The macro strip's dial row: one dial per item showing its 0..1 value as 0-100 %, each in the
// item's own accent, reporting which item the user changed.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

// One cell: accent, label, tooltip, value 0..1 and the mark a double click restores.
class MacroStripItem {
public:
    MacroStripItem(std::string_view label, float value) : label_(label), value_(value) {}
    MacroStripItem& reference(float mark) { reference_ = mark; return *this; }
    MacroStripItem& accent(Color32 c) { accent_ = c; return *this; }
    MacroStripItem& tooltip(std::string_view t) { tooltip_ = t; return *this; }

    std::string_view label() const { return label_; }
    float value() const { return value_; }
    float reference_mark() const { return reference_; }
    std::optional<Color32> accent_color() const { return accent_; }
    std::optional<std::string_view> tooltip_text() const { return tooltip_; }

private:
    std::optional<Color32> accent_;
    std::string_view label_;
    std::optional<std::string_view> tooltip_;
    float value_;
    float reference_ = 0.5f;
};

// The strip's settings: its id, default accent, cell size and knob size.
class MacroStrip {
public:
    MacroStrip(gui_core::Id id, Color32 accent) : id_(id), accent_(accent) {}
    // Clamped to 120..320 x 48..110.
    MacroStrip& cell_size(float width, float height);
    // Clamped to 28..48.
    MacroStrip& knob_size(float size);
    MacroStrip& intensity(float factor);

    gui_core::Id id() const { return id_; }
    Color32 accent() const { return accent_; }
    float cell_height() const { return cell_height_; }
    float knob() const { return knob_size_; }

private:
    gui_core::Id id_;
    Color32 accent_;
    float cell_width_ = 160.0f;
    float cell_height_ = 84.0f;
    float knob_size_ = 40.0f;
    float intensity_ = 1.0f;
};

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
