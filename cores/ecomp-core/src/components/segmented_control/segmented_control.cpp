// The segmented control: proportional segments, keyboard steps over the enabled ones, the pill.
#include "ecomp/segmented_control.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "../kit/support.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/input.hpp"
#include "ecomp/style.hpp"

namespace ecomp {

using gui_core::Color32;
using gui_core::Rect;

// Draws a row of segments of which one is selected, and writes the caller's index when the user
// picks another. The natural widths are measured first and scaled to fill the track, then key
// steps are applied, and then one pass over the segments handles clicks and paints each of them.
// Keys come before that pass so the new selection is already shown in the same frame. Segment ids
// derived from the control's id tie together focus, clicks and the selection animation.
SegmentedMetrics segmented_metrics(SizeClass size, const Theme& theme) {
    switch (resolve_size(size, theme)) {
        case SizeClass::Compact: return {24, 12, 6, 4};
        case SizeClass::Regular: return {28, 12.5f, 6, 4};
        default: return {34, 12.5f, 7, 5};
    }
}

gui_core::Response SegmentedControl::show(gui_core::Ui& ui, std::size_t& selection,
                                          std::span<const Segment> segments) const {
    const Theme theme = ecomp::theme::current(ui);
    const SegmentedMetrics m = segmented_metrics(size_, theme);
    const gui_core::FontId font = gui_core::FontId::proportional(m.label_size);
    const std::size_t n = segments.size();

    // Working lists kept by the painting thread: a steady frame lays its segments out again in
    // their room (the control never runs inside itself).
    thread_local std::vector<float> natural;
    // The list lives on between calls, so every entry is reset to the current segment count here.
    natural.assign(n, 0.0f);
    // Starts at 4 for the inset of 2 on each side of the track; the segments themselves share only
    // the rest.
    float natural_total = 4.0f;
    for (std::size_t j = 0; j < n; ++j) {
        natural[j] = paint::text_width(ui.painter(), segments[j].label, font) +
                     (segments[j].icon != icons::kNoIcon ? 38.0f : 22.0f);
        natural_total += natural[j];
    }
    const float wanted = width_.value_or(natural_total);
    // The floor of 4 keeps the inner width from going negative. A NaN wish is handled below by
    // taking all the available width.
    float width = std::max(std::min(ui.available_width(), wanted), 4.0f);
    if (std::isnan(wanted)) width = ui.available_width();
    const Rect rect = ui.allocate_space({width, m.height});
    const gui_core::Id base = ui.id().with(id_);
    const gui_core::Id seg_id = base.with("segments");
    gui_core::Response result = ui.interact(rect, base, gui_core::Sense::hover());
    gui_core::Context& ctx = ui.ctx();

    // Keyboard: steps start from the focused segment, over the enabled ones.
    bool key_changed = false;
    thread_local std::vector<std::size_t> enabled;
    enabled.clear();
    // In a disabled ui the list stays empty, and the key loop below then does nothing.
    if (ui.is_enabled())
        for (std::size_t j = 0; j < n; ++j)
            if (segments[j].enabled) enabled.push_back(j);
    const auto focused = ctx.focused();
    for (std::size_t p = 0; focused && p < enabled.size(); ++p) {
        if (segmented::segment_id(seg_id, enabled[p]) != *focused) continue;
        // Here p is a position among the enabled segments, not a segment index. With segments 0, 2
        // and 3 enabled and the focus on 2, p is 1; a step to position 2 maps back to segment 3.
        const SegmentStep step = segmented::read_key_step(ctx, p, enabled.size());
        if (step.changed) {
            const std::size_t next = enabled[step.index];
            // Compared before the selection is overwritten. Focus may sit on an unselected
            // segment, so a step can land on the selected one: the focus then moves and no change
            // is reported.
            key_changed = next != selection;
            selection = next;
            segmented::focus_segment(ctx, seg_id, next);
        }
        break;
    }

    gui_core::Painter& painter = ui.painter();
    painter.rect_filled(rect, detail::radius(m.track_radius),
                        theme.dark ? paint::mix(theme.background, theme.surface, 0.48f) : theme.surface);
    const Rect inner = gui_core::shrink(rect, 2.0f);
    // Natural widths 60 and 40 in a control 204 wide give a scale of 2, so the segments become 120
    // and 80 and fill the inner 200 exactly. Without segments the scale is 0 rather than a
    // division by zero.
    const float share_scale = natural_total > 4.0f ? (width - 4.0f) / (natural_total - 4.0f) : 0.0f;
    float x = inner.min.x;
    for (std::size_t j = 0; j < n; ++j) {
        const Segment& seg = segments[j];
        const float w = natural[j] * share_scale;
        const Rect sr{{x, inner.min.y}, {x + w, inner.max.y}};
        x += w;
        const gui_core::Id id = segmented::segment_id(seg_id, j);
        gui_core::Response r;
        if (seg.enabled) {
            r = ui.interact(sr, id, gui_core::Sense::click_sense());
        } else {
            // A disabled segment still interacts under its own id, through a disabled child ui, so
            // there is a response for its hover text and its accessibility node.
            gui_core::UiBuilder b;
            b.disabled = true;
            b.max_rect = sr;
            gui_core::Ui child = ui.new_child(b);
            r = child.interact(sr, id, gui_core::Sense::click_sense());
        }
        if (r.clicked()) {
            // With focus_on_click_ off only a pointer click drops the focus. A segment activated
            // in another way, such as by key, keeps or takes it, so that key steps can go on from
            // there.
            const bool by_pointer = r.clicked_by(gui_core::PointerButton::Primary);
            if (!focus_on_click_ && by_pointer) r.surrender_focus();
            else if (!r.has_focus()) r.request_focus();
            // Clicking the segment that is already selected may move the focus but reports no
            // change.
            if (selection != j) {
                selection = j;
                r.mark_changed();
            }
            paint::consume_activation_keys(ui, r);
        }
        if (!seg.tooltip.empty()) {
            if (seg.enabled) r.on_hover_text(seg.tooltip);
            else r.on_disabled_hover_text(seg.tooltip);
        }
        if (r.has_focus()) ctx.set_focus_lock_filter(id, gui_core::EventFilter{false, true, false, false});
        segmented::accessibility_node(r, seg.label, seg.enabled && ui.is_enabled(), selection == j);

        const float t = animation::transition(ctx, id.with("selection").value(), selection == j ? 1.0f : 0.0f,
                                              detail::kStateSeconds, Easing::EaseOutCubic, theme.reduced_motion, true)
                            .value;
        gui_core::Painter sp = ui.painter_at(sr);
        if (!seg.enabled && ui.is_enabled()) sp.multiply_opacity(0.45f);
        if (t > 0.0f) {
            // Clipped to the whole track instead of the segment, because the blur spreads past the
            // segment's sides and would be cut off there.
            gui_core::Painter shadow_p = ui.painter_at(rect);
            shadow_p.multiply_opacity(t);
            const gui_core::Shadow sh{0, 0, static_cast<std::uint8_t>(theme.dark ? 4 : 3), 0,
                                      gui_core::from_black_alpha(theme.dark ? 64 : 13)};
            paint::drop_shadow(shadow_p, detail::radius(m.pill_radius), sh,
                               {{sr.min.x, rect.min.y + 3.0f}, {sr.max.x, rect.max.y - 1.0f}});
            gui_core::Painter pill = sp;
            pill.multiply_opacity(t);
            pill.rect_filled(sr, detail::radius(m.pill_radius),
                             theme.dark ? paint::mix(theme.raised, theme.subtle, 0.65f) : theme.raised);
        }
        const Color32 content = seg.enabled && selection != j ? theme.muted : theme.text;
        const float icon_side = gui_core::height(inner) > 21.0f ? 15.0f : 13.5f;
        // The icon and its gap count as part of the content, so icon and label are centred as one
        // block. A segment 60 wide with a 15 icon leaves 60 - 21 - 8 = 31 for the label.
        const float slot = seg.icon != icons::kNoIcon ? icon_side + 6.0f : 0.0f;
        const paint::TextLayout label = paint::fit_text(sp, seg.label, font, std::max(w - slot - 8.0f, 0.0f));
        const float cw = label->width() + slot;
        const float left = gui_core::center(sr).x - cw / 2.0f;
        const float cy = gui_core::center(sr).y;
        if (seg.icon != icons::kNoIcon)
            icons::paint_icon(seg.icon, sp, {{left, cy - icon_side / 2}, {left + icon_side, cy + icon_side / 2}},
                              content);
        paint::draw_text_layout(sp, {left + slot, cy - label->size().y / 2}, label, content);
        if (r.has_focus()) detail::focus_ring(sp, sr, 5.0f, theme.accent);
        // The merged response lets the caller see a click or change on a segment from the
        // control's own response.
        result = result.union_with(r);
    }
    // A key step changes the selection outside the segment loop, so no segment's response carries
    // it.
    if (key_changed) result.mark_changed();
    return result;
}

}  // namespace ecomp
