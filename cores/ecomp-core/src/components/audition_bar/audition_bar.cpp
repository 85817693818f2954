// The audition bar: a select over the choices and the start/stop button beside it.
#include "ecomp/audition_bar.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <span>
#include <vector>

#include "ecomp/button.hpp"
#include "ecomp/select.hpp"
#include "ecomp/tooltip.hpp"

namespace ecomp {

// The salt feeds the id that select derives its own from, so bars shown together need different
// salts.
AuditionBar::AuditionBar(std::string_view salt) : id_(gui_core::Id::make("ecomp-audition-bar").with(salt)) {}

// A value that is not finite is ignored and the earlier width stays. Others are clamped, so 300
// becomes 220.
AuditionBar& AuditionBar::width(float w) {
    if (std::isfinite(w)) width_ = std::clamp(w, 68.0f, 220.0f);
    return *this;
}

AuditionBar& AuditionBar::popup_width(float w) {
    if (std::isfinite(w)) popup_width_ = std::clamp(w, 120.0f, 320.0f);
    return *this;
}

// Inline, the parts go straight into the caller's layout with the select first. Otherwise they get
// their own row with the button first. The order of the calls is the order on screen.
AuditionBarResponse AuditionBar::show(gui_core::Ui& ui) const {
    AuditionBarResponse out;
    if (inline_) {
        out.chosen = select(ui);
        out.action_clicked = action_button(ui);
        return out;
    }
    ui.horizontal([&](gui_core::Ui& row) {
        row.spacing_mut().item_spacing.x = 4.0f;
        out.action_clicked = action_button(row);
        out.chosen = select(row);
    });
    return out;
}

// Returns an index only in a frame where the user changed the selection, and nothing otherwise.
std::optional<std::size_t> AuditionBar::select(gui_core::Ui& ui) const {
    // Has to come before the clamp to size() - 1, which would wrap round for an empty list.
    if (choices_.empty()) return std::nullopt;
    // A bar holds a handful of choices: their options are laid out on the stack, not the heap.
    constexpr std::size_t kOnStack = 16;
    // The span points into one of these two holders, so both must outlive the call to s.ui.
    std::array<SelectOption, kOnStack> stacked;
    std::vector<SelectOption> heaped;
    std::span<SelectOption> options;
    if (choices_.size() <= kOnStack) options = std::span<SelectOption>(stacked.data(), choices_.size());
    else options = (heaped.resize(choices_.size()), std::span<SelectOption>(heaped));
    for (std::size_t i = 0; i < choices_.size(); ++i)
        options[i] = {choices_[i].description, choices_[i].label, icons::kNoIcon, true};
    // A local copy: the caller's index stays as it was, however far past the list it lies.
    std::optional<std::size_t> selection = std::min(selected_, choices_.size() - 1);
    Select s(id_.with("select"));
    s.size(size_).default_icon(icons::kNoIcon);
    // The select has a higher floor than the setter: width(60) is stored as 68 and used as 72. In
    // the same way a popup width of 120 becomes 140.
    if (std::isfinite(width_)) s.width(std::max(width_, 72.0f));
    if (std::isfinite(popup_width_)) s.popup_width(std::max(popup_width_, 140.0f));
    if (s.ui(ui, selection, options).changed() && selection) return selection;
    return std::nullopt;
}

// Reports a click only while the action is enabled. The disabled button is drawn through
// add_enabled_ui with the same code, so both states look alike in layout and keep the tooltip.
bool AuditionBar::action_button(gui_core::Ui& ui) const {
    bool clicked = false;
    const auto draw = [&](gui_core::Ui& area) {
        Button b(active_ ? active_label_ : idle_label_);
        // Zero, negative or non-finite widths all mean no minimum, and the button then fits its
        // content.
        b.min_width(std::isfinite(button_width_) && button_width_ > 0.0f ? button_width_ : 0.0f)
            .leading_icon(active_ ? icons::stop : icons::play)
            .kind(active_ ? ButtonKind::Secondary : ButtonKind::Ghost)
            .selected(active_)
            .size(size_);
        gui_core::Response r = b.show(area);
        if (tooltip_) tooltip::widget_tooltip(r, *tooltip_);
        clicked = action_enabled_ && r.clicked();
    };
    if (action_enabled_) draw(ui);
    else ui.add_enabled_ui(false, draw);
    return clicked;
}

}  // namespace ecomp
