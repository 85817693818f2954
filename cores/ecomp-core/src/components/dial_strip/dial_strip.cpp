// The dial strip: one dial per macro item; a dragged dial shows the value it was dragged to.
#include "ecomp/dial_strip.hpp"

#include <algorithm>
#include <cmath>

#include "ecomp/dial.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/state.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"

namespace ecomp {

namespace dial_strip {
// Lays out one dial per macro item in a row and reports an edit as the item's index with a value
// from 0 to 1. Items hold fractions while the dials work in percent, so values are scaled by 100
// on the way in and back on the way out. During a drag the percentage is kept in widget state, so
// the next frame continues from it whatever the item holds. Cells share the width left after
// 6-point gaps, within 62 to 118: four cells in 400 points get 95.5 each.
float cell_width(float available, std::size_t n) {
    if (n == 0) return 62.0f;
    const float w = (available - 6.0f * static_cast<float>(n - 1)) / static_cast<float>(n);
    return std::isnan(w) ? 62.0f : std::clamp(w, 62.0f, 118.0f);
}
}  // namespace dial_strip

std::optional<DialStripChange> DialStrip::show(gui_core::Ui& ui, const Theme& theme) const {
    if (items_.empty()) return std::nullopt;
    const float w = dial_strip::cell_width(ui.available_width(), items_.size());
    float h = std::max(strip_.cell_height(), strip_.knob() + 34.0f);
    if (std::isnan(h)) h = strip_.cell_height();
    // A knob size that is NaN or infinite falls back to 46, since clamping would let NaN through.
    const float knob = std::isfinite(strip_.knob()) ? std::clamp(strip_.knob(), 30.0f, 96.0f) : 46.0f;
    std::optional<DialStripChange> result;
    // The row follows the parent's direction, so in a right-to-left parent the first item is at
    // the right.
    const gui_core::Layout row = ui.layout().main_dir == gui_core::Direction::RightToLeft
                                     ? gui_core::Layout::right_to_left(gui_core::Align::Center)
                                     : gui_core::Layout::left_to_right(gui_core::Align::Center);
    ui.allocate_ui_with_layout({ui.available_width(), h}, row, [&](gui_core::Ui& strip_ui) {
        strip_ui.spacing_mut().item_spacing.x = 6.0f;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const MacroStripItem& item = items_[i];
            const Color32 d = item.accent_color().value_or(strip_.accent());
            Theme cell = theme;
            cell.accent = theme.dark ? d : paint::readable_text_color(d, theme.raised);
            cell.accent_strong = cell.on_accent = paint::readable_text_color(d, theme.surface);
            // A dial's identity is the strip's id plus the item's position, not its label, so
            // inserting or reordering items during a drag hands the drag to another item.
            const gui_core::Id salt = strip_.id().with(std::pair<std::string_view, std::size_t>(salt::kMacroDial, i));
            strip_ui.allocate_ui_with_layout(
                {w, h}, gui_core::Layout::top_down(gui_core::Align::Center), [&](gui_core::Ui& cell_ui) {
                    const gui_core::Id drag_key =
                        cell_ui.id().with(std::pair<std::string_view, std::uint64_t>(salt::kMacroDrag, salt.value()));
                    // A value kept from a running drag wins over the item's own.
                    float p = widget_state::load_f32(cell_ui.ctx(), drag_key).value_or(item.value() * 100.0f);
                    theme::with_scoped_theme(cell_ui, cell, [&](gui_core::Ui& inner) {
                        // The dial holds a reference to p and writes the edit into it, so p must
                        // outlive show; the lines after it read the new value.
                        Dial dial(p, 0.0f, 100.0f);
                        dial.size(knob)
                            .label(item.label())
                            .label_width(std::max(w - 4.0f, 54.0f))
                            .decimals(0)
                            .suffix("%")
                            .id_salt(salt);
                        if (std::isfinite(item.reference_mark())) dial.default_value(item.reference_mark() * 100.0f);
                        gui_core::Response r = dial.show(inner);
                        // Once the drag ends the kept value is removed, so the next frame shows
                        // the item's value again.
                        if (r.dragged()) widget_state::insert_f32(inner.ctx(), drag_key, p);
                        else widget_state::remove_f32(inner.ctx(), drag_key);
                        // There is one result per call: if two dials change in the same frame, the
                        // later one replaces the earlier.
                        if (r.changed()) result = DialStripChange{i, std::clamp(p / 100.0f, 0.0f, 1.0f)};
                        if (const auto tip = item.tooltip_text(); tip && !tip->empty() && r.hovered())
                            tooltip::widget_tooltip(r, *tip);
                    });
                });
        }
    });
    return result;
}

}  // namespace ecomp
