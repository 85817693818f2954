// The footswitch: a rounded body with an LED bar that lights in the switch's colour when on and
// can breathe slowly while audio runs; the body sinks a little while pressed. It changes no
// state: the caller toggles its own flag when the response reports a click.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

class StompSwitch {
public:
    // The eased values and the breathing clock live under the id combined with short salts.
    StompSwitch(gui_core::Id id, std::string_view label) : id_(id), label_(label) {}

    StompSwitch& color(Color32 c) {
        color_ = c;
        return *this;
    }
    StompSwitch& size(float width, float height) {
        width_ = width;
        height_ = height;
        return *this;
    }
    StompSwitch& led_size(float width, float height) {
        led_width_ = width;
        led_height_ = height;
        return *this;
    }
    StompSwitch& tooltip(std::string_view text) {
        tooltip_ = text;
        return *this;
    }
    StompSwitch& pulse_period(float seconds) {
        pulse_period_ = seconds;
        return *this;
    }
    StompSwitch& lit(bool on) {
        lit_ = on;
        return *this;
    }
    StompSwitch& pulse(bool on) {
        pulse_ = on;
        return *this;
    }
    StompSwitch& pulse_allowed(bool on) {
        pulse_allowed_ = on;
        return *this;
    }
    StompSwitch& corner_radius(std::uint8_t r) {
        corner_radius_ = r;
        return *this;
    }

    // Click and keyboard-focus sense; a button record named by the label, selected when lit.
    // A Space or Enter press that activates the switch is used up.
    gui_core::Response show(gui_core::Ui& ui) const;

private:
    gui_core::Id id_;
    std::string_view label_;
    std::optional<Color32> color_;
    std::optional<std::string_view> tooltip_;
    float width_ = 34.0f, height_ = 22.0f;
    float led_width_ = 16.0f, led_height_ = 4.4f;
    float pulse_period_ = 2.2f;
    bool lit_ = false;
    bool pulse_ = false;
    bool pulse_allowed_ = true;
    std::uint8_t corner_radius_ = 5;
};

namespace stomp_switch {

// The LED bar's size for a body: the body less (8, 6), at least (4, 2), at most the LED size.
gui_core::Vec2 led_size(gui_core::Vec2 body, gui_core::Vec2 led_max);
// The breathing factor at a phase of the cycle: 0.84 + 0.16 sin(2π phase).
float breathing(float phase);

}  // namespace stomp_switch
}  // namespace ecomp
