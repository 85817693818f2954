/*
 * Divides the central area into one, two or three columns and lets the user drag the borders
 * between them. The window width picks the columns, then each split clamps its stored width, cuts
 * its rectangle into pane, handle and pane, draws both panes and last reads the handle. The right
 * split is nested in the second pane of the left one, so its room is what the left split leaves
 * over. Widths are references into the UI flags, which carry them from one frame to the next.
 */
#include "ui/shell/layout.hpp"

#include <algorithm>
#include <cmath>

#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"
#include "ui/shell/slots.hpp"

namespace kestova::ui::shell::layout {
namespace {

bool horizontal(SplitSide side) { return side == SplitSide::Left || side == SplitSide::Right; }

// The child area of one pane, at least as large as its rectangle.
void pane(gui_core::Ui& ui, gui_core::Id id, gui_core::Rect rect, const Contents& contents) {
    // The salt keeps the two panes of a split apart, so equal widget names in both do not share an
    // id.
    gui_core::UiBuilder b;
    b.with_id_salt(id).with_max_rect(rect);
    gui_core::Ui child = ui.new_child(b);
    child.set_min_size(gui_core::size(rect));
    // An empty callback leaves the pane blank but still gives it its size.
    if (contents) contents(child);
}

void paint_handle(gui_core::Ui& ui, gui_core::Rect handle, bool vertical_line, bool hovered, bool dragged) {
    if (!ui.is_rect_visible(handle)) return;
    const ecomp::Theme theme = ecomp::theme::current(ui);
    const bool active = hovered || dragged;
    const float line_w = active ? 1.5f : 1.0f;
    const gui_core::Color32 line = dragged   ? theme.accent
                                   : hovered ? ecomp::paint::mix(theme.border, theme.accent, 0.55f)
                                             : theme.border;
    const gui_core::Pos2 c = gui_core::center(handle);
    gui_core::Painter& p = ui.painter();
    if (vertical_line) p.line_segment({c.x, handle.min.y}, {c.x, handle.max.y}, {line_w, line});
    else p.line_segment({handle.min.x, c.y}, {handle.max.x, c.y}, {line_w, line});
    // The grip is twice as thick as the line: 2 by 14 at rest, 3 by 26 while hovered or dragged.
    // The halves below centre it on the line, with the long side along the handle.
    const float across = 2.0f * line_w;
    const float along = active ? 26.0f : 14.0f;
    const gui_core::Vec2 half =
        vertical_line ? gui_core::Vec2{across / 2, along / 2} : gui_core::Vec2{along / 2, across / 2};
    const gui_core::Color32 pill = active ? theme.accent : ecomp::paint::mix(theme.border, theme.muted, 0.35f);
    p.rect_filled({{c.x - half.x, c.y - half.y}, {c.x + half.x, c.y + half.y}}, gui_core::CornerRadius::same(2), pill);
}

void main_pane(gui_core::Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags,
               app::core::ActionQueue& queue, bool rail_hidden) {
    main_pane_frame(ui, view, flags, queue, rail_hidden);
}

void right_split(gui_core::Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags,
                 app::core::ActionQueue& queue) {
    // The studio rail is the primary pane, so the stored width is the rail's and the main pane
    // takes the rest. The false passed on tells the main pane that the rail is visible.
    split_pane(
        ui, kRightSplit, flags.right_split, [&](gui_core::Ui& a) { show_studio_rail(a, view, flags, queue); },
        [&](gui_core::Ui& a) { main_pane(a, view, flags, queue, false); });
}

}  // namespace

SplitBounds split_bounds(const SplitConfig& config, float extent) {
    // The handle takes its share first, and the floor of 2 keeps the room positive when the extent
    // is smaller than the handle.
    const float total = std::max(extent - kHandleWidth, 2.0f);
    const float half = total / 2.0f;
    // A minimum that is not a number asks for half the room; it has to be replaced here because
    // std::min would hand it through.
    const float min_primary = std::isnan(config.min_primary) ? half : config.min_primary;
    const float min_secondary = std::isnan(config.min_secondary) ? half : config.min_secondary;
    const float lower = std::min(min_primary, half);
    // With the left split's minimums of 186 and 420, an extent of 1008 leaves 1000 and gives 186
    // to 580. An extent of 308 leaves 300, so both minimums give way to 150 and the range is the
    // single value 150.
    const float upper = std::max(lower, total - std::min(min_secondary, half));
    return {lower, upper};
}

float clamp_split(const SplitConfig& config, float width, SplitBounds bounds) {
    // Not-a-number has to go before std::clamp, whose comparisons would all be false and let it
    // through. If the default is not a number either, the lower bound is used.
    if (std::isnan(width)) width = config.default_width;
    if (std::isnan(width)) width = bounds.lower;
    return std::clamp(width, bounds.lower, bounds.upper);
}

// A host that sets no left_rail_from shows the left rail at every width; the studio rail always
// has a threshold, and a width equal to it is enough.
Columns columns(float w, const app::core::UiHostPolicy& host) {
    return {.left_rail = !host.left_rail_from || w >= *host.left_rail_from, .studio_rail = w >= host.studio_rail_from};
}

void split_pane(gui_core::Ui& ui, const SplitConfig& config, float& width, const Contents& primary,
                const Contents& secondary) {
    const gui_core::Vec2 avail = ui.available_size();
    const gui_core::Rect r = ui.allocate_space({std::max(avail.x, 96.0f), std::max(avail.y, 64.0f)});
    const bool across_x = horizontal(config.side);
    const float extent = across_x ? gui_core::width(r) : gui_core::height(r);
    const SplitBounds bounds = split_bounds(config, extent);
    // The clamped value replaces the stored one even without a drag, so a width squeezed by a
    // small window does not grow back when the window does.
    width = clamp_split(config, width, bounds);

    // All three start as the whole area, so each case below moves just the edges along the split's
    // axis. For a left split from 0 to 1008 with width 236, the first pane ends at 236, the handle
    // at 244 and the second pane gets the remaining 764.
    gui_core::Rect first = r, handle = r, second = r;
    switch (config.side) {
        case SplitSide::Left:
            first.max.x = r.min.x + width;
            handle = {{first.max.x, r.min.y}, {first.max.x + kHandleWidth, r.max.y}};
            second.min.x = handle.max.x;
            break;
        case SplitSide::Right:
            first.min.x = r.max.x - width;
            handle = {{first.min.x - kHandleWidth, r.min.y}, {first.min.x, r.max.y}};
            second.max.x = handle.min.x;
            break;
        case SplitSide::Top:
            first.max.y = r.min.y + width;
            handle = {{r.min.x, first.max.y}, {r.max.x, first.max.y + kHandleWidth}};
            second.min.y = handle.max.y;
            break;
        case SplitSide::Bottom:
            first.min.y = r.max.y - width;
            handle = {{r.min.x, first.min.y - kHandleWidth}, {r.max.x, first.min.y}};
            second.max.y = handle.min.y;
            break;
    }
    // Kept to tell, after the handle is read, whether the panes on screen are out of date.
    const float drawn_width = width;
    const gui_core::Id id = ui.make_persistent_id(config.id);
    pane(ui, id.with("primary"), first, primary);
    pane(ui, id.with("secondary"), second, secondary);

    // Uses the handle rectangle from before any change of width, which is also where it is painted
    // below, so the grip and the panes agree within the frame.
    const gui_core::Response h = ui.interact(handle, id.with("handle"), gui_core::Sense::click_and_drag());
    if (h.hovered() || h.dragged())
        ui.ctx().set_cursor_icon(across_x ? gui_core::CursorIcon::ResizeHorizontal
                                          : gui_core::CursorIcon::ResizeVertical);
    // Tested before the drag, so a double click restores the default width and skips the drag
    // arithmetic for this frame.
    if (h.double_clicked()) {
        width = std::clamp(config.default_width, bounds.lower, bounds.upper);
    } else if (h.dragged()) {
        // The pane follows the pointer from where the button went down, from the width it had
        // then: the moves before the click distance was passed, and moves the window system merged
        // into one, are not lost.
        const gui_core::Id start_key = id.with("drag-start-width");
        gui_core::Context& ctx = ui.ctx();
        if (h.drag_started()) ctx.data_mut([&](gui_core::IdTypeMap& m) { m.insert_temp(start_key, width); });
        // Without a stored start width the current one stands in, so the pane does not jump to
        // zero.
        const float start =
            ctx.data([&](const gui_core::IdTypeMap& m) { return m.get_temp<float>(start_key); }).value_or(width);
        const std::optional<gui_core::Pos2> origin = ctx.input().pointer.press_origin();
        const std::optional<gui_core::Pos2> pos = ctx.input().pointer.latest_pos();
        float delta = 0.0f;
        if (origin && pos) delta = across_x ? pos->x - origin->x : pos->y - origin->y;
        // A right or bottom pane grows when the pointer moves towards the smaller coordinate. From
        // a width of 240, moving 60 to the left gives a delta of -60, negated to 60, and so 300
        // before clamping.
        if (config.side == SplitSide::Right || config.side == SplitSide::Bottom) delta = -delta;
        width = std::clamp(start + delta, bounds.lower, bounds.upper);
    }
    // The panes above were laid out at the old width: a change is shown by the next frame, which
    // must come even if no further event does.
    if (width != drawn_width) ui.ctx().request_repaint();
    paint_handle(ui, handle, across_x, h.hovered(), h.dragged());
}

void show(gui_core::Ui& root, const app::core::FrameView& view, app::core::UiFlags& flags,
          app::core::ActionQueue& queue) {
    // Measured on the whole screen rather than on the space left in root, so bars drawn earlier
    // have no influence on which columns appear.
    const Columns cols = columns(gui_core::width(root.ctx().screen_rect()), view.host);
    // Must come before the panes run: what they set in this pass is then what the keyboard
    // shortcuts read afterwards, and a value left from the last frame cannot block them.
    flags.text_field_focused = false;
    gui_core::CentralPanel().frame(gui_core::Frame::none()).show_inside(root, [&](gui_core::Ui& ui) {
        if (cols.left_rail) {
            split_pane(
                ui, kLeftSplit, flags.left_split, [&](gui_core::Ui& a) { show_left_rail(a, view, flags, queue); },
                [&](gui_core::Ui& a) {
                    if (cols.studio_rail) right_split(a, view, flags, queue);
                    else main_pane(a, view, flags, queue, true);
                });
        } else if (cols.studio_rail) {
            right_split(ui, view, flags, queue);
        } else {
            main_pane(ui, view, flags, queue, true);
        }
    });
}

}  // namespace kestova::ui::shell::layout
