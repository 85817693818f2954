// The bar meter: a rounded track filled in success, warning and danger zones, a faint peak bar
// behind the level, ticks every 7 points, an optional marker, a clip lamp and a label.
// It keeps nothing between frames: the caller passes level and peak every frame.
#pragma once

#include <optional>
#include <string_view>

#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

class LevelMeter {
public:
    // Each maps −60 dBFS (or below, or not a number) to 0 and 0 dBFS to 1; the level is never
    // drawn above the peak, and the clip lamp lights from −0.05 dBFS.
    static LevelMeter from_db(float level_db, float peak_db);

    // Clamped to 6..28; a value that is not finite is ignored.
    LevelMeter& thickness(float t);
    LevelMeter& length(float l) {
        length_ = l;
        return *this;
    }
    LevelMeter& label(std::string_view text) {
        label_ = text;
        return *this;
    }
    LevelMeter& marker(float position) {
        marker_ = position;
        return *this;
    }
    LevelMeter& vertical(bool on) {
        vertical_ = on;
        return *this;
    }
    // Replaces the lamp's state from_db worked out, for a caller that holds a clip for a while.
    LevelMeter& clip(bool on) {
        clip_ = on;
        return *this;
    }

    float level() const { return level_; }
    float peak() const { return peak_; }
    bool clip() const { return clip_; }
    float bar_thickness() const { return thickness_; }

    // The size show() allocates: the label's width (horizontal) and the length, by the thickness.
    gui_core::Vec2 size(const gui_core::Painter& painter) const;

    // Hover sense; the record is a progress indicator named by the label, else "Level meter".
    gui_core::Response show(gui_core::Ui& ui) const;

private:
    std::optional<float> marker_;
    std::optional<std::string_view> label_;
    float level_ = 0.0f;
    float peak_ = 0.0f;
    float length_ = 160.0f;
    float thickness_ = 12.0f;
    bool clip_ = false;
    bool vertical_ = false;
};

namespace level_meter {
// The zones of value v over the inner area at opacity o (left to right or bottom up).
void paint_zones_horizontal(gui_core::Painter& p, gui_core::Rect inner, float v, float opacity, const Theme& theme);
void paint_zones_vertical(gui_core::Painter& p, gui_core::Rect inner, float v, float opacity, const Theme& theme);
}  // namespace level_meter

}  // namespace ecomp
