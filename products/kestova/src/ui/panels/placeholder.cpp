/*
 * Draws a framed box with a centred caption, and defines two panel functions that show only such a
 * box at a fixed height. They leave the rest of their arguments unread and push no actions.
 */
#include "ui/panels/placeholder.hpp"

#include <algorithm>
#include <string>

#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "ui/panels/master.hpp"
#include "ui/panels/tuner.hpp"

namespace kestova::ui::panels {

void placeholder(gui_core::Ui& ui, std::string_view caption, float height) {
    const ecomp::Theme t = ecomp::theme::current(ui);
    // At least 40 wide, so that after the 16 taken off for the caption 24 are still left.
    auto [rect, r] = ui.allocate_exact_size({std::max(ui.available_width(), 40.0f), height}, gui_core::Sense::hover());
    // Registered before the visibility test, so the caption is reported even when the box is out
    // of view and not painted.
    r.widget_info(
        [&] { return gui_core::WidgetInfo::labeled(gui_core::WidgetType::Label, true, std::string(caption)); });
    if (!ui.is_rect_visible(rect)) return;
    gui_core::Painter& p = ui.painter();
    p.rect_filled(rect, gui_core::CornerRadius::same(8), t.surface);
    p.rect_stroke(rect, gui_core::CornerRadius::same(8), gui_core::stroke(1.0f, t.border));
    // The caption is fitted to 16 less than the box and then centred, which leaves at least 8 free
    // on each side.
    const auto text =
        ecomp::paint::fit_text(p, caption, gui_core::FontId::proportional(11.0f), rect.max.x - rect.min.x - 16.0f);
    ecomp::paint::draw_text_layout(
        p, gui_core::anchor_rect(gui_core::Align2::CenterCenter, gui_core::center(rect), text->size()).min, text,
        t.muted);
}

namespace master {
void show_strip(gui_core::Ui& ui, const domain::RackState&, const backend::ChainMeterValues&, app::ActionQueue&) {
    placeholder(ui, "Master strip", 58.0f);
}
}  // namespace master

namespace tuner {
void show_readout(gui_core::Ui& ui, const std::optional<pitch_core::TunerReading>&, std::uint8_t, bool, bool) {
    placeholder(ui, "Tuner readout", 64.0f);
}
}  // namespace tuner

}  // namespace kestova::ui::panels
