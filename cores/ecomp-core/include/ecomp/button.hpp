// The kit's buttons: the text button behind nearly every command, the icon-only button whose
// label is its tooltip, and the tuner's status button. Each is built by the caller every frame
// and shown with one call that returns the GUI library's response; the caller reacts to clicked().
// A button reads a disabled layout area as greyed out. A keyboard activation (Space or Enter on
// the focused button) is taken out of the frame's input, so window-wide shortcuts on those keys
// do not act as well.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ecomp/icon_ids.hpp"
#include "ecomp/kit_types.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

using icons::IconId;

// Metrics of the text button for one size class.
struct ButtonMetrics {
    float height = 28.0f;
    float font_size = 13.0f;
    float icon_size = 16.0f;
    float padding = 12.0f;
    float radius = 5.0f;
};
// ByDensity by the theme's density: compact gives a 14.5-point icon, Compact 14.
ButtonMetrics button_metrics(SizeClass size, const Theme& theme);

class Button {
public:
    explicit Button(std::string_view label) : label_(label) {}
    Button& kind(ButtonKind k) {
        kind_ = k;
        return *this;
    }
    Button& size(SizeClass s) {
        size_ = s;
        return *this;
    }
    Button& leading_icon(IconId id) {
        leading_icon_ = id;
        return *this;
    }
    Button& trailing_icon(IconId id) {
        trailing_icon_ = id;
        return *this;
    }
    Button& status(Tone t) {
        status_ = t;
        return *this;
    }
    Button& shortcut(gui_core::KeyboardShortcut s) {
        shortcut_ = s;
        return *this;
    }
    Button& selected(bool on) {
        selected_ = on;
        return *this;
    }
    Button& fill_width(bool on) {
        fill_width_ = on;
        return *this;
    }
    Button& min_width(float w) {
        min_width_ = w;
        return *this;
    }

    gui_core::Response show(gui_core::Ui& ui) const;

    // Role button, the enabled flag, the label, and a selected state only when selected.
    gui_core::WidgetInfo labeled_info(bool enabled) const;

private:
    std::string_view label_;
    float min_width_ = 0.0f;
    std::optional<gui_core::KeyboardShortcut> shortcut_;
    IconId leading_icon_ = icons::kNoIcon;
    IconId trailing_icon_ = icons::kNoIcon;
    Tone status_ = Tone::None;
    ButtonKind kind_ = ButtonKind::Secondary;
    SizeClass size_ = SizeClass::ByDensity;
    bool selected_ = false;
    bool fill_width_ = false;
};

namespace button {
// The shortcut's platform text with the key's symbol in place of its name ("Ctrl+↓").
std::string shortcut_label(const gui_core::KeyboardShortcut& shortcut);
}  // namespace button

// Body size, icon side and corner radius of an icon button; size bytes above 4 read as 4.
struct IconButtonMetrics {
    gui_core::Vec2 body{28, 28};
    float icon_side = 16.0f;
    float radius = 6.0f;
};
IconButtonMetrics icon_button_metrics(std::uint8_t size, const Theme& theme);

class IconButton {
public:
    // The tooltip is also the accessible label; empty shows no tooltip.
    IconButton(IconId icon, std::string_view tooltip) : tooltip_(tooltip), icon_(icon) {}
    IconButton& badge(Tone t) {
        badge_ = t;
        return *this;
    }
    IconButton& kind(ButtonKind k) {
        kind_ = k;
        return *this;
    }
    // 0 follows density (28 or 24), 1: 24, 2: 28, 3: 30 x 26, 4: 34.
    IconButton& size(std::uint8_t s) {
        size_ = s;
        return *this;
    }
    IconButton& selected(bool on) {
        selected_ = on;
        return *this;
    }

    gui_core::Response show(gui_core::Ui& ui) const;

private:
    std::string_view tooltip_;
    IconId icon_;
    Tone badge_ = Tone::None;
    ButtonKind kind_ = ButtonKind::Ghost;
    std::uint8_t size_ = 0;
    bool selected_ = false;
};

enum class InTune : std::uint8_t { No = 0, Yes = 1, FromCents = 2 };

class TunerButton {
public:
    explicit TunerButton(std::string_view title) : title_(title) {}
    // Present only when `has` is set and the value is finite.
    TunerButton& cents(bool has, float value);
    TunerButton& note(std::string_view n) {
        note_ = n;
        return *this;
    }
    TunerButton& detail(std::string_view d) {
        detail_ = d;
        return *this;
    }
    TunerButton& tooltip(std::string_view t) {
        tooltip_ = t;
        return *this;
    }
    // Clamped to 84..260; a value that is not finite leaves the width as it was.
    TunerButton& width(float w);
    TunerButton& tolerance(float cents) {
        tolerance_ = cents;
        return *this;
    }
    TunerButton& selected(bool on) {
        selected_ = on;
        return *this;
    }
    TunerButton& in_tune(InTune s) {
        in_tune_ = s;
        return *this;
    }
    TunerButton& size(SizeClass s) {
        size_ = s;
        return *this;
    }
    TunerButton& icon(IconId id) {
        icon_ = id;
        return *this;
    }

    float button_width() const { return width_; }
    // "E2 -3¢", "E2 · detail", "E2" or "--".
    std::string reading_text() const;
    // The title, " · " and the reading.
    std::string label_text() const;
    // Muted without a note, success in tune, warning out of tune.
    Tone tone() const;

    gui_core::Response show(gui_core::Ui& ui) const;

private:
    std::optional<float> cents_;
    std::string_view title_;
    std::optional<std::string_view> note_;
    std::optional<std::string_view> detail_;
    std::optional<std::string_view> tooltip_;
    float width_ = 126.0f;
    float tolerance_ = 6.0f;
    bool selected_ = false;
    InTune in_tune_ = InTune::FromCents;
    SizeClass size_ = SizeClass::ByDensity;
    IconId icon_ = icons::kNoIcon;
};

}  // namespace ecomp
