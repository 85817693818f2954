// A pill-shaped tag with an optional icon or dot and remove button, and the checkbox drawn as a
// sliding switch. Both act on Space or Enter when focused and use that key press up.
#pragma once

#include <optional>
#include <string_view>

#include "ecomp/icon_ids.hpp"
#include "ecomp/kit_types.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

struct ChipResponse {
    gui_core::Response response;  // not clicked when the remove button was
    bool removed = false;
};

class Chip {
public:
    explicit Chip(std::string_view label) : label_(label) {}
    // Ignored when an icon is given.
    Chip& dot(Color32 c) {
        dot_ = c;
        return *this;
    }
    Chip& icon(icons::IconId id) {
        icon_ = id;
        return *this;
    }
    Chip& selected(bool on) {
        selected_ = on;
        return *this;
    }
    // A remove button at the right end whose tooltip and accessible label is `tooltip`.
    Chip& removable(std::string_view tooltip) {
        removable_ = true;
        remove_tooltip_ = tooltip;
        return *this;
    }
    // Display only: hover sense, no highlight, no focus.
    Chip& passive(bool on) {
        passive_ = on;
        return *this;
    }
    Chip& size(SizeClass s) {
        size_ = s;
        return *this;
    }

    ChipResponse show(gui_core::Ui& ui) const;

private:
    std::optional<Color32> dot_;
    std::string_view label_;
    std::string_view remove_tooltip_;
    bool selected_ = false;
    bool removable_ = false;
    bool passive_ = false;
    SizeClass size_ = SizeClass::ByDensity;
    icons::IconId icon_ = icons::kNoIcon;
};

class Checkbox {
public:
    // The caller's value, inverted on activation.
    Checkbox(bool& value, std::string_view label) : value_(value), label_(label) {}
    // Draws the label beside the switch; without it the label is the tooltip.
    Checkbox& show_label(bool on) {
        show_label_ = on;
        return *this;
    }

    // Marked changed in the frame the value was toggled.
    gui_core::Response show(gui_core::Ui& ui) const;

private:
    bool& value_;
    std::string_view label_;
    bool show_label_ = false;
};

}  // namespace ecomp
