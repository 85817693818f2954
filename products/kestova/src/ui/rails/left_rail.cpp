/*
 * Draws the rail's frame, its two-way tab switch and the chosen tab below it. show_left_rail sizes
 * and pads the content, then tabs runs the switch before it reads the tab flag, so a click shows
 * the new tab in the same frame. Both tabs work on the same view, flags and queue.
 */
#include "ui/rails/left_rail.hpp"

#include <algorithm>
#include <array>

#include "ecomp/segmented_control.hpp"
#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"
#include "ui/rails/module_list.hpp"
#include "ui/rails/rig_browser.hpp"
#include "ui/rails/focus_and_language.hpp"

namespace kestova::ui::rails {

namespace {

constexpr std::uint8_t kModulesTab = 1;

void tabs(gui_core::Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags,
          app::core::ActionQueue& queue) {
    const bool zh = chinese_active(ui.ctx());
    const std::array<ecomp::Segment, 2> segments{{{zh ? "音色" : "Rigs", ecomp::icons::bookmark, true},
                                                  {zh ? "模块" : "Modules", ecomp::icons::sliders_vertical, true}}};
    // The control works on this local index; the flag is written only when the control reports a
    // change.
    std::size_t selection = flags.rail_tab;
    const gui_core::Response switched = ecomp::SegmentedControl(gui_core::Id::make("ks-left-rail-tabs"))
                                            .width(std::max(ui.available_width(), 0.0f))
                                            .size(ecomp::SizeClass::ByDensity)
                                            .focus_on_click(true)
                                            .show(ui, selection, segments);
    // Stores 0 or 1 and nothing else.
    if (switched.changed()) flags.rail_tab = selection == kModulesTab ? kModulesTab : 0;
    ui.add_space(8.0f);

    if (flags.rail_tab == kModulesTab) {
        gui_core::ScrollArea::vertical()
            .id_salt("modules-rail-scroll")
            .auto_shrink(false, true)
            .show(ui, [&](gui_core::Ui& list) { module_list(list, view, flags, queue); });
    } else {
        // rigs_tab makes its own scroll area, so its search field and chips stay put while the
        // list moves; the module grid above is scrolled as a whole.
        rigs_tab(ui, view, flags, queue);
    }
}

}  // namespace

void show_left_rail(gui_core::Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags,
                    app::core::ActionQueue& queue) {
    const ecomp::Theme theme = ecomp::theme::current(ui);
    // Never smaller than 100 x 100 inside the margins, however narrow the pane.
    const float width = std::max(ui.available_width(), 120.0f) - 20.0f;
    // The 20 is the 10-point margin on both sides: a 236-point pane leaves 216, and a 90-point one
    // still gets 120 - 20 = 100.
    const float height = std::max(ui.available_height(), 120.0f) - 20.0f;
    gui_core::Frame::none()
        .with_fill(theme.surface)
        .with_inner_margin(gui_core::Margin::same(10.0f))
        .show(ui, [&](gui_core::Ui& content) {
            content.set_width(width);
            content.set_height(height);
            content.spacing_mut().item_spacing = {0.0f, 0.0f};
            tabs(content, view, flags, queue);
        });
}

}  // namespace kestova::ui::rails
