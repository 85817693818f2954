/*
 * Turns pointer input on a module's parameter into queued actions, either through a hand-painted
 * vertical fader or through the kit's dial. Neither control stores the value: the caller passes it
 * in, a local copy is edited and drawn, and the result leaves as a SetParameter action. Both call
 * the same helper before and after that push, so a drag's Begin comes ahead of its first value and
 * its End after the last. The same helper keeps the gesture guard informed.
 */
#include "ui/widgets/fader.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ecomp/animation.hpp"
#include "ecomp/dial.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"
#include "ui/a11y/labels.hpp"
#include "ui/theme/palette.hpp"
#include "ui/widgets/gesture_guard.hpp"
#include "ui/widgets/value_controls.hpp"

namespace kestova::ui::widgets {

using gui_core::Color32;
using gui_core::Pos2;
using gui_core::Rect;

namespace {

// Begin / End around a drag, with the page's guard told about every step.
void bracket(gui_core::Ui& ui, const gui_core::Response& r, const app::core::ParamTarget& target,
             app::core::ActionQueue& queue, bool before_set) {
    // The helper runs twice in a pass, first with true and then with false, and the caller pushes
    // its value in between. If a drag starts and moves in one pass, the queue reads Begin, Set; on
    // release it reads any last Set, then End. Merging the calls would put a value outside its
    // gesture.
    if (before_set) {
        if (r.drag_started()) {
            queue.push(app::core::Action::BeginParameterGesture{target});
            gesture_guard::began(ui.ctx(), target);
        }
        return;
    }
    if (r.drag_stopped()) {
        queue.push(app::core::Action::EndParameterGesture{target});
        gesture_guard::ended(ui.ctx(), target);
    } else if (r.dragged()) {
        // The report is due even in a pass where the pointer stands still, because the guard ends
        // a gesture that went unreported.
        gesture_guard::running(ui.ctx(), target);
    }
}

// The knob's accessibility record, filled only while the tree is on, as the dial's own would be.
void describe_knob(const gui_core::Response& r, std::string_view label, std::string_view value_text, double value,
                   bool enabled) {
    gui_core::Context ctx = r.ctx;
    ctx.accessibility_node(r.id, [&](gui_core::AccessNode& n) {
        // The a11y helper returns a callable, which is run at once to get the record. The bounds
        // come from the response, as the helper is given no geometry.
        gui_core::fill_access_node(n, a11y::knob_info(label, value_text, value, enabled)());
        n.bounds = r.rect;
    });
}

}  // namespace

void fader(gui_core::Ui& ui, domain::ModuleKind kind, std::size_t index, const domain::ControlDescriptor& d,
           float value, bool interactive, app::core::ActionQueue& queue) {
    // Leaving before the allocation means that a choice takes up no room in the layout either.
    if (d.is_choice()) return;
    const gui_core::Id id = ui.id().with("ks-fader").with(static_cast<std::uint64_t>(kind)).with(index);
    const ecomp::Theme theme = ecomp::theme::current(ui);
    // The whole cell, at least 58 wide and 74 high, just senses hover. Dragging belongs to the
    // narrower track inside it, so the label and the value text do not start an edit.
    auto [region, region_response] =
        ui.allocate_exact_size({std::max(ui.available_width(), 58.0f), 74.0f}, gui_core::Sense::hover());
    (void)region_response;
    const float cx = gui_core::center(region).x;
    const float top = region.min.y;
    const Rect track{{cx - 17.0f, top + 15.0f}, {cx + 17.0f, top + 57.0f}};
    gui_core::Response r =
        ui.interact(track, id, interactive ? gui_core::Sense::click_and_drag() : gui_core::Sense::hover());
    const app::core::ParamTarget target = app::core::ParamTarget::module_control(kind, index);

    float p = fader_position(d, value);
    bool changed = false;
    if (interactive) {
        // This must stay ahead of the SetParameter push further down, which belongs inside the
        // gesture.
        bracket(ui, r, target, queue, true);
        if (r.dragged()) {
            // An empty result leaves the position alone and queues no value. Shift is passed on
            // for the helper to weigh; the delta is relative, so grabbing the track does not make
            // the handle jump to the pointer.
            const auto moved = fader_dragged(p, r.drag_delta().y, ui.input().modifiers.shift);
            if (moved) {
                p = *moved;
                changed = true;
            }
        }
        // The reset comes after the drag step and so wins if both happen in one pass.
        if (r.clicked() && r.double_clicked()) {
            p = fader_position(d, d.default_value);
            changed = true;
        }
        // The position is converted back just when it changed. Otherwise the caller's value is
        // shown as given, with no rounding from a trip through the position and back. Doing it
        // here lets the text and drawing below show the new value in this same pass.
        if (changed) value = fader_value(d, p);
    }
    const std::string value_text = d.format_value(value);
    r.widget_info(a11y::fader_info(d.label, value_text, value, interactive));

    if (ui.is_rect_visible(region)) {
        const bool live = interactive && (r.hovered() || r.dragged());
        const float h = ecomp::animation::transition_toggle(theme, ui.ctx(), id.with("hover").value(), live, 0.1f,
                                                            ecomp::Easing::EaseOutCubic);
        const Color32 fill = interactive ? theme.accent : theme.muted;
        gui_core::Painter& pt = ui.painter();
        const float max_w = region.max.x - region.min.x - 2.0f;
        using ecomp::paint::mix;
        using ecomp::paint::scale_linear;

        const auto label = ecomp::paint::fit_text(pt, d.label, gui_core::FontId::proportional(10.0f), max_w);
        ecomp::paint::draw_text_layout(
            pt, {cx - label->size().x / 2, top}, label,
            interactive ? mix(theme.muted, theme.text, 0.8f * h) : scale_linear(theme.muted, 0.6f));
        const float y0 = top + 16.0f;
        const float y1 = region.max.y - 16.0f;
        const float len = y1 - y0;
        const Color32 tick = theme.dark ? Color32{0x26, 0x26, 0x26, 0x26} : gui_core::from_black_alpha(52);
        // Seven ticks split the slot into six equal steps, with longer ones at both ends and the
        // middle. The slot is 42 high, so i = 3 lands 21 above its bottom.
        for (int i = 0; i <= 6; ++i) {
            const float y = y1 - static_cast<float>(i) / 6.0f * len;
            const float n = (i == 0 || i == 3 || i == 6) ? 5.0f : 3.0f;
            pt.line_segment({cx - 8.0f - n, y}, {cx - 8.0f, y}, gui_core::stroke(1.0f, tick));
            pt.line_segment({cx + 8.0f, y}, {cx + 8.0f + n, y}, gui_core::stroke(1.0f, tick));
        }
        const Rect slot{{cx - 3.5f, y0}, {cx + 3.5f, y1}};
        pt.rect_filled(slot, gui_core::CornerRadius::same(3),
                       theme.dark ? Color32{0x0c, 0x0e, 0x16, 0xff} : Color32{0xc4, 0xca, 0xd6, 0xff});
        pt.rect_stroke(slot, gui_core::CornerRadius::same(3), gui_core::stroke(0.8f, theme.border));
        const float yv = y1 - len * p;
        // A very short bar is skipped. With a slot of 42 the test is 42p - 1 > 1, so the fill
        // appears once p passes about 0.048.
        if ((y1 - 1.0f) - yv > 1.0f) {
            if (interactive)
                pt.rect_filled({{cx - 4.2f, yv - 2.0f}, {cx + 4.2f, y1 + 1.0f}}, gui_core::CornerRadius::same(3),
                               scale_linear(fill, 0.24f));
            pt.rect_filled({{cx - 2.2f, yv}, {cx + 2.2f, y1 - 1.0f}}, gui_core::CornerRadius::same(2), fill);
        }
        const Rect handle{{cx - 10.0f, yv - 5.0f}, {cx + 10.0f, yv + 5.0f}};
        pt.rect_filled(gui_core::translate(handle, {0.0f, 1.5f}), gui_core::CornerRadius::same(3),
                       gui_core::from_black_alpha(theme.dark ? 120 : 48));
        pt.rect_filled(
            handle, gui_core::CornerRadius::same(3),
            theme.dark ? mix(Color32{0x38, 0x3e, 0x4c, 0xff}, fill, 0.16f * h) : Color32{0xee, 0xf2, 0xf8, 0xff});
        // The outline switches colour outright once the hover animation passes 0.1, while the dark
        // theme's handle body blends gradually.
        pt.rect_stroke(handle, gui_core::CornerRadius::same(3), gui_core::stroke(1.0f, h > 0.1f ? fill : theme.border));
        pt.line_segment({cx - 7.0f, yv}, {cx + 7.0f, yv},
                        gui_core::stroke(1.6f, interactive ? gui_core::kWhite : theme.muted));
        const auto text = ecomp::paint::fit_text(pt, value_text, gui_core::FontId::monospace(9.8f), max_w);
        const Color32 text_color = (r.dragged() || live) ? theme::palette::readable_on(fill, theme.raised)
                                   : interactive         ? scale_linear(theme.text, 0.9f)
                                                         : scale_linear(theme.muted, 0.65f);
        ecomp::paint::draw_text_layout(pt, {cx - text->size().x / 2, region.max.y - 13.0f}, text, text_color);
    }
    if (interactive && (r.hovered() || r.dragged())) ui.ctx().set_cursor_icon(gui_core::CursorIcon::ResizeVertical);
    // Pushed between the two bracket calls; moving it below the next line would send the last
    // value after End.
    if (changed) queue.push(app::core::Action::SetParameter{kind, index, value});
    if (interactive) bracket(ui, r, target, queue, false);
    // The hover text is made only while it shows.
    if (r.should_show_hover_ui())
        ecomp::tooltip::text_tooltip(r,
                                     std::string(d.label) + ": " + value_text + " (Drag fader · Double-click=Reset)");
}

void knob_cell(gui_core::Ui& ui, domain::ModuleKind kind, std::size_t index, const domain::ControlDescriptor& d,
               float value, bool interactive, app::core::ActionQueue& queue) {
    const float width = ui.available_width();
    // The scope confines the disabling below to this cell, so controls laid out later in the
    // parent keep their state.
    ui.scope([&](gui_core::Ui& cell) {
        if (!interactive) cell.disable();
        // The dial writes into this copy. The caller's value stays as it was and the edit is known
        // from the queued action.
        float edited = value;
        ecomp::Dial dial(edited, d.min, d.max);
        // The salt packs kind and index into one number: kind 2 with index 3 gives 131. Two knobs
        // stay distinct as long as an index is below 64.
        dial.size(38.0f)
            .label(d.label)
            .label_width(width)
            .decimals(1)
            .formatter([&d](double v) { return d.format_value(static_cast<float>(v)); })
            .bipolar(!d.is_choice() && d.bipolar)
            .id_salt(gui_core::Id::make(static_cast<std::uint64_t>(kind) * 64 + index))
            .describer(describe_knob);
        // A default that is NaN or infinite is not handed to the dial.
        if (std::isfinite(d.default_value)) dial.default_value(d.default_value);
        const gui_core::Response r = dial.show(cell);
        if (!interactive) return;
        const app::core::ParamTarget target = app::core::ParamTarget::module_control(kind, index);
        bracket(cell, r, target, queue, true);
        // The comparison also catches a value the dial altered without marking its response as
        // changed.
        if (r.changed() || edited != value) queue.push(app::core::Action::SetParameter{kind, index, edited});
        bracket(cell, r, target, queue, false);
    });
}

}  // namespace kestova::ui::widgets
