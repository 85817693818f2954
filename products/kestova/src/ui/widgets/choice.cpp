/*
 * Paints the control's label, then shows a segmented control that edits the caller's selection and
 * whose response is returned.
 */
#include "ui/widgets/choice.hpp"

#include <string>

#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"

namespace kestova::ui::widgets {

gui_core::Response choice(gui_core::Ui& ui, const domain::ControlDescriptor& d, domain::ModuleKind kind,
                          std::size_t index, std::size_t& selection, std::span<const ecomp::Segment> segments) {
    ui.spacing_mut().item_spacing.x = 8.0f;
    const ecomp::Theme theme = ecomp::theme::current(ui);
    const auto label = ecomp::paint::layout_text(ui.painter(), d.label, gui_core::FontId::proportional(10.5f));
    auto [rect, label_response] = ui.allocate_exact_size(label->size(), gui_core::Sense::hover());
    // The label is painted by hand, so its text must be given to accessibility here, even when the
    // rectangle is out of view.
    label_response.widget_info([&] {
        return gui_core::WidgetInfo::labeled(gui_core::WidgetType::Label, ui.is_enabled(), std::string(d.label));
    });
    if (ui.is_rect_visible(rect)) ecomp::paint::draw_text_layout(ui.painter(), rect.min, label, theme.muted);
    // The id comes from kind and index alone, not from the parent ui, so one pair must not be
    // shown twice together.
    const gui_core::Id id = gui_core::Id::make("ks-choice").with(static_cast<std::uint64_t>(kind)).with(index);
    return ecomp::SegmentedControl(id)
        .focus_on_click(true)
        .size(ecomp::SizeClass::ByDensity)
        .show(ui, selection, segments);
}

}  // namespace kestova::ui::widgets
