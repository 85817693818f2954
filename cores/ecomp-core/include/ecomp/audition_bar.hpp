// A compact picker over a short list of named choices beside a start/stop button: a select
// showing each choice with its description, and an action button whose text, icon and look
// follow whether the chosen entry is playing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "ecomp/kit_types.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

struct AuditionChoice {
    std::string_view label;
    std::string_view description;
};

struct AuditionBarResponse {
    std::optional<std::size_t> chosen;  // only in a frame where the user picked another entry
    bool action_clicked = false;
};

class AuditionBar {
public:
    // The widget id is ("ecomp-audition-bar", salt).
    explicit AuditionBar(std::string_view salt);
    AuditionBar& choices(std::span<const AuditionChoice> c) {
        choices_ = c;
        return *this;
    }
    AuditionBar& labels(std::string_view idle, std::string_view active) {
        idle_label_ = idle;
        active_label_ = active;
        return *this;
    }
    AuditionBar& tooltip(std::string_view t) {
        tooltip_ = t;
        return *this;
    }
    // An index past the list shows the last choice; the caller's value is never rewritten.
    AuditionBar& selected(std::size_t i) {
        selected_ = i;
        return *this;
    }
    AuditionBar& button_width(float w) {
        button_width_ = w;
        return *this;
    }
    // Clamped to 68..220; a value that is not finite leaves the width as it was.
    AuditionBar& width(float w);
    // Clamped to 120..320; a value that is not finite leaves the width as it was.
    AuditionBar& popup_width(float w);
    AuditionBar& size(SizeClass s) {
        size_ = s;
        return *this;
    }
    AuditionBar& active(bool on) {
        active_ = on;
        return *this;
    }
    AuditionBar& action_enabled(bool on) {
        action_enabled_ = on;
        return *this;
    }
    // Select and button go into the current region (select first) instead of a row of their own.
    AuditionBar& inline_layout(bool on) {
        inline_ = on;
        return *this;
    }

    float select_width() const { return width_; }
    float select_popup_width() const { return popup_width_; }
    gui_core::Id id() const { return id_; }

    AuditionBarResponse show(gui_core::Ui& ui) const;

private:
    std::optional<std::size_t> select(gui_core::Ui& ui) const;
    bool action_button(gui_core::Ui& ui) const;

    std::optional<std::string_view> tooltip_;
    std::span<const AuditionChoice> choices_;
    std::string_view idle_label_;
    std::string_view active_label_;
    std::size_t selected_ = 0;
    gui_core::Id id_;
    float button_width_ = 70.0f;
    float width_ = 96.0f;
    float popup_width_ = 196.0f;
    SizeClass size_ = SizeClass::Compact;
    bool active_ = false;
    bool action_enabled_ = true;
    bool inline_ = false;
};

}  // namespace ecomp
