// Three small status widgets drawn inline, keeping no state of their own: a tinted callout
// banner (tone icon, title, message, optional action and dismiss buttons) that stacks itself
// when the region is narrow, a centred empty-state block, and a short text pill.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ecomp/icon_ids.hpp"
#include "ecomp/kit_types.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

// How an alert lays itself out in a region `avail` points wide.
struct AlertMetrics {
    float avail = 1.0f;         // at least 1
    float reserve = 0.0f;       // room for the dismiss button
    float action_width = 0.0f;  // 0 without an action
    float d = 0.0f;             // what is left beside the icon and the dismiss button
    bool action_inline = true;  // the action button shares the title's row
    bool inline_form = true;    // one row; otherwise icon, title and message stacked
};

struct AlertOutcome {
    gui_core::Response response;  // the whole alert
    bool dismissed = false;
    bool action_clicked = false;
};

class Alert {
public:
    // The salt is combined with the enclosing region's id.
    Alert(std::uint64_t id_salt, std::string_view title) : id_salt_(id_salt), title_(title) {}
    Alert& message(std::string_view m) {
        message_ = m;
        return *this;
    }
    Alert& action(std::string_view label) {
        action_ = label;
        return *this;
    }
    Alert& hover_text(std::string_view t) {
        hover_text_ = t;
        return *this;
    }
    // Shows the dismiss button; the text is its hover text and accessible label.
    Alert& dismissible(std::string_view tooltip) {
        dismissible_ = true;
        dismiss_tooltip_ = tooltip;
        return *this;
    }
    Alert& tone(Tone t) {
        tone_ = t;
        return *this;
    }
    // kNoIcon: the tone's own icon.
    Alert& icon(icons::IconId i) {
        icon_ = i;
        return *this;
    }

    // `action_label_width`: the action label's width at 12 points, absent without an action.
    static AlertMetrics metrics(float avail, bool dismissible, std::optional<float> action_label_width);

    struct Colors {
        Color32 tone, fill, stroke, message;
    };
    static Colors colors(const Theme& theme, Tone tone);
    static icons::IconId default_icon(Tone tone);

    AlertOutcome show(gui_core::Ui& ui) const;

private:
    void inline_form(gui_core::Ui& ui, const Theme& theme, const AlertMetrics& m, const Colors& c, icons::IconId icon,
                     AlertOutcome& out) const;
    void stacked_form(gui_core::Ui& ui, const Colors& c, const Theme& theme, icons::IconId icon,
                      AlertOutcome& out) const;
    bool dismiss_button(gui_core::Ui& ui) const;
    bool action_button(gui_core::Ui& ui, float min_width) const;

    std::optional<std::string_view> action_;
    std::optional<std::string_view> hover_text_;
    std::uint64_t id_salt_;
    std::string_view title_;
    std::string_view message_;
    std::string_view dismiss_tooltip_;
    icons::IconId icon_ = icons::kNoIcon;
    Tone tone_ = Tone::Neutral;
    bool dismissible_ = false;
};

// Sizes of the empty-state block, large or small.
struct EmptyStateMetrics {
    float box = 44.0f;
    float glyph = 20.0f;
    float halo = 58.0f;
    float halo_radius = 17.0f;
    float box_radius = 13.0f;
    float title_size = 16.5f;
    float margin_y = 30.0f;
};

class EmptyState {
public:
    EmptyState(icons::IconId icon, std::string_view title) : title_(title), icon_(icon) {}
    EmptyState& body(std::string_view b) {
        body_ = b;
        return *this;
    }
    EmptyState& small(bool on) {
        small_ = on;
        return *this;
    }
    static EmptyStateMetrics metrics(bool small);

    gui_core::Response show(gui_core::Ui& ui) const;

private:
    std::string_view title_;
    std::string_view body_;
    icons::IconId icon_;
    bool small_ = false;
};

class Badge {
public:
    Badge(std::string_view label, Tone tone) : label_(label), tone_(tone) {}
    // Hover sense only.
    gui_core::Response show(gui_core::Ui& ui) const;

private:
    std::string_view label_;
    Tone tone_;
};

}  // namespace ecomp
