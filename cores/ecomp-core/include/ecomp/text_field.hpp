// The kit's single-line text entry: a themed box around the GUI library's text edit with an
// optional leading icon, prefix and suffix, a validation status, a focus halo and a masked mode
// with an eye button. The text is the caller's and is edited in place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ecomp/icon_ids.hpp"
#include "ecomp/kit_types.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

enum class FieldStatus : std::uint8_t { None = 0, Valid = 1, Warning = 2, Error = 3 };

struct TextFieldMetrics {
    float height = 28.0f;
    float text_size = 13.0f;
    float radius = 5.0f;
};

namespace text_field {
TextFieldMetrics metrics(SizeClass size, const Theme& theme);
// The field's width in a region with `available` points: the desired width clamped to
// [min(a, 64), a] with a = the available width raised to 24.
float width(float available, std::optional<float> desired);
// Where the text edit goes in the box. Prefix and suffix widths are those of their laid-out
// texts, absent when there is none.
gui_core::Rect edit_rect(gui_core::Rect box, float left_inset, float inset, std::optional<float> prefix_width,
                         std::optional<float> suffix_width, float right_reserve);
}  // namespace text_field

class TextField {
public:
    TextField(gui_core::Id id, std::string& text) : id_(id), text_(text) {}
    TextField& status(FieldStatus s, std::string_view message = {}) {
        status_ = s;
        message_ = message;
        return *this;
    }
    TextField& width(float w) {
        width_ = w;
        return *this;
    }
    TextField& height(float h) {
        height_ = h;
        return *this;
    }
    TextField& text_size(float s) {
        text_size_ = s;
        return *this;
    }
    TextField& inset(float i) {
        inset_ = i;
        return *this;
    }
    TextField& hint(std::string_view h) {
        hint_ = h;
        return *this;
    }
    TextField& reveal_labels(std::string_view show, std::string_view hide) {
        reveal_show_ = show;
        reveal_hide_ = hide;
        return *this;
    }
    TextField& label(std::string_view l) {
        label_ = l;
        return *this;
    }
    TextField& prefix(std::string_view p) {
        prefix_ = p;
        return *this;
    }
    TextField& suffix(std::string_view s) {
        suffix_ = s;
        return *this;
    }
    TextField& secret(bool on) {
        secret_ = on;
        return *this;
    }
    TextField& monospace(bool on) {
        monospace_ = on;
        return *this;
    }
    TextField& size(SizeClass s) {
        size_ = s;
        return *this;
    }
    TextField& icon(icons::IconId i) {
        icon_ = i;
        return *this;
    }
    // At most this many characters (code points) can be typed or pasted in.
    TextField& char_limit(std::size_t n) {
        char_limit_ = n;
        return *this;
    }

    // The text edit's response: changed when the text changed in this frame.
    gui_core::Response show(gui_core::Ui& ui) const;

private:
    gui_core::Response body(gui_core::Ui& ui, gui_core::Id base, const TextFieldMetrics& m) const;

    gui_core::Id id_;
    std::string& text_;
    FieldStatus status_ = FieldStatus::None;
    std::string_view message_;
    std::optional<float> width_, height_, text_size_, inset_;
    std::string_view hint_;
    std::string_view reveal_show_ = "Show secret";
    std::string_view reveal_hide_ = "Hide secret";
    std::optional<std::string_view> label_, prefix_, suffix_;
    bool secret_ = false;
    bool monospace_ = false;
    SizeClass size_ = SizeClass::ByDensity;
    icons::IconId icon_ = icons::kNoIcon;
    std::size_t char_limit_ = static_cast<std::size_t>(-1);
};

}  // namespace ecomp
