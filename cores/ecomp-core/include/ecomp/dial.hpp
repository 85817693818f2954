// The rotary dial: a knob on a 270° arc scale with eleven ticks, a pointer, an optional caption
// above and the value text below. Dial::show turns drags, a double click and keys into changes
// of the caller's float; dial::paint draws one from its inputs, so other knobs can share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecomp/numeric.hpp"
#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

class Dial {
public:
    Dial(float& value, float min, float max) : value_(value), min_(min), max_(max) {}
    Dial& size(float s) {
        size_ = s;
        return *this;
    }
    Dial& label(std::string_view text) {
        label_ = text;
        return *this;
    }
    Dial& label_width(float w) {
        label_width_ = w;
        return *this;
    }
    Dial& decimals(std::uint16_t d) {
        decimals_ = d;
        return *this;
    }
    Dial& suffix(std::string_view s) {
        suffix_ = s;
        return *this;
    }
    Dial& formatter(ValueFormatter f) {
        formatter_ = std::move(f);
        return *this;
    }
    Dial& bipolar(bool on) {
        bipolar_ = on;
        return *this;
    }
    Dial& default_value(float v) {
        default_value_ = v;
        return *this;
    }
    // The widget id becomes the area's id combined with the salt (else the next automatic id).
    Dial& id_salt(gui_core::Id salt) {
        id_salt_ = salt;
        return *this;
    }
    // Describes the dial to the accessibility tree in place of the kit's own description, with the
    // caption, the value text, the value shown and whether it takes input. Called in every frame;
    // a product's knob makes its own label from these only when the tree reads it.
    using Describer = void (*)(const gui_core::Response& response, std::string_view label, std::string_view value_text,
                               double value, bool enabled);
    Dial& describer(Describer describe) {
        describer_ = describe;
        return *this;
    }

    // min ≤ max with both ends and the span finite.
    bool range_valid() const;

    // Marked changed in the frame the dial wrote a new value.
    gui_core::Response show(gui_core::Ui& ui) const;

private:
    float& value_;
    float min_, max_;
    float size_ = 42.0f;
    std::string_view label_;
    std::optional<float> label_width_;
    std::uint16_t decimals_ = 0;
    std::optional<std::string_view> suffix_;
    ValueFormatter formatter_;
    bool bipolar_ = false;
    std::optional<float> default_value_;
    std::optional<gui_core::Id> id_salt_;
    Describer describer_ = nullptr;
};

namespace dial {

// Angle of position u in 0..1: from lower left over the top to lower right, clockwise.
float angle_of(float u);
// n + 1 points on the circle from angle a0 to a1.
std::vector<gui_core::Pos2> arc_points(gui_core::Pos2 centre, float radius, float a0, float a1, int n);
// The same in the room of `into` (a list handed out by the painter).
std::vector<gui_core::Pos2> arc_points(std::vector<gui_core::Pos2> into, gui_core::Pos2 centre, float radius, float a0,
                                       float a1, int n);

struct PaintInput {
    gui_core::Rect rect;
    std::string_view label;
    Color32 label_color;
    float label_height = 0.0f;  // 15 with a caption
    float size = 42.0f;
    float t = 0.0f;      // position of the value, 0..1
    float t_ref = 0.5f;  // where a bipolar arc starts
    bool bipolar = false;
    bool hovered = false, dragged = false, focused = false;
    std::string_view value_text;
    float label_max_width = 0.0f;
};
// Paints through a copy of the painter; fills full_label with the whole caption when it was cut.
void paint(const gui_core::Painter& painter, const Theme& theme, const PaintInput& in, std::string* full_label);

}  // namespace dial
}  // namespace ecomp
