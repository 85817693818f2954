// The signal-chain strip: pills, nodes with pips, travelling dots, and drag-to-reorder.
#include <algorithm>
#include <cmath>

#include "../kit/support.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/animation.hpp"
#include "ecomp/drop_target.hpp"
#include "ecomp/input.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/signal_chain.hpp"
#include "ecomp/state.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"
#include "gui_core/containers.hpp"

namespace ecomp {

using gui_core::Color32;
using gui_core::Id;
using gui_core::Pos2;
using gui_core::Rect;
using gui_core::Ui;

namespace {

constexpr Color32 kWhite{255, 255, 255, 255};
constexpr float kTerminalHeight = 18.0f;
constexpr float kConnectorHeight = 8.0f;

// Changes ASCII letters alone. Bytes of multi-byte UTF-8 characters lie outside a to z, so
// accented text passes through intact.
std::string capitals(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

Color32 faded(Color32 c, float f) { return paint::scale_linear(c, f); }

void centred_text(gui_core::Painter& p, Rect r, const paint::TextLayout& lay, Color32 color) {
    const gui_core::Vec2 s = lay->size();
    paint::draw_text_layout(p, {gui_core::center(r).x - s.x / 2.0f, gui_core::center(r).y - s.y / 2.0f}, lay, color);
}

// A source or sink pill.
void terminal(Ui& ui, const Theme& theme, std::string_view label, Color32 color) {
    // The width is estimated from the label's length, so the text is fitted below to what remains
    // after 4 points of padding on each side.
    const float w = signal_chain::terminal_width(label);
    auto [rect, response] = ui.allocate_exact_size({w, kTerminalHeight}, gui_core::Sense::hover());
    response.widget_info(
        [&] { return gui_core::WidgetInfo::labeled(gui_core::WidgetType::Label, true, std::string(label)); });
    // Space and accessibility info are settled before this test, so a pill scrolled out of view
    // still holds its place in the layout.
    if (!ui.is_rect_visible(rect)) return;
    gui_core::Painter& p = ui.painter();
    p.rect(rect, detail::radius(5.0f), theme.background, gui_core::stroke(1.0f, faded(color, 0.55f)));
    const gui_core::FontId font = gui_core::FontId::proportional(9.2f);
    const paint::TextLayout lay = paint::fit_text(p, label, font, w - 8.0f);
    centred_text(p, rect, lay, paint::readable_text_color(color, theme.background));
}

// Dot i's offset down a connector (0..1 of its height) at a phase; a twin's second dot runs half
// a period behind.
float dot_offset(float phase, int i) {
    // fmod keeps the sign of its input, so a negative phase needs the correction below. Phase 0.7
    // with i 1 gives 1.2, which wraps to 0.2.
    float v = std::fmod(0.5f * static_cast<float>(i) + phase, 1.0f);
    if (v < 0.0f) v += 1.0f;
    return v;
}

// Takes the same 16 by 8 points whether active or not, so bypassing a node does not shift the
// strip through its connector.
void connector(Ui& ui, bool active, float phase, Color32 color, bool twin) {
    auto [rect, response] = ui.allocate_exact_size({16.0f, kConnectorHeight}, gui_core::Sense::hover());
    (void)response;
    if (!ui.is_rect_visible(rect)) return;
    const float x = gui_core::center(rect).x;
    if (!active) {
        ui.painter().vline(x, rect.min.y, rect.max.y,
                           gui_core::stroke(1.0f, ui.visuals().widgets.noninteractive.bg_stroke.color));
        return;
    }
    // The connectors' dots step at their own times, so one of them moves on almost every frame:
    // each live connector is a part of its own, and the nodes and labels around them stay drawn.
    constexpr float kHalo = 3.4f;
    // The part is wider than the line by one halo radius on each side: a dot at offset 0 sits on
    // the top edge and its halo reaches 3.4 points above it.
    gui_core::Painter p =
        paint::live_part(ui.painter(), {{x - kHalo, rect.min.y - kHalo}, {x + kHalo, rect.max.y + kHalo}});
    p.vline(x, rect.min.y, rect.max.y, gui_core::stroke(1.5f, faded(color, 0.45f)));
    // At phase 0.3 a twin's offsets are 0.3 and 0.8; on a height of 8 they are rounded to 2.5 and
    // 6.5 points down.
    for (int i = 0; i < (twin ? 2 : 1); ++i) {
        // On half points: a dot takes a step every few frames rather than a sliver of a pixel
        // every frame, so each frame draws again only the few dots that took one.
        const Pos2 c{x, rect.min.y + std::round(2.0f * dot_offset(phase, i) * gui_core::height(rect)) / 2.0f};
        p.circle_filled(c, kHalo, faded(color, 0.28f));
        p.circle_filled(c, 1.5f, kWhite);
    }
}

}  // namespace

namespace signal_chain {

// Built from the node's key, not its index, so a node keeps its id, and the interaction state tied
// to it, after a reorder. The "node" tag keeps keys apart from the other ids derived from base.
Id node_id(Id base, std::uint64_t key) { return base.with(std::pair<std::string_view, std::uint64_t>("node", key)); }

// Counts bytes, not glyphs: 5 bytes give 56, raised to 76; 12 give 100.8; 14 give 113.6, cut to
// 112.
float terminal_width(std::string_view label) {
    return std::clamp(6.4f * static_cast<float>(label.size()) + 24.0f, 76.0f, 112.0f);
}

// The same offsets that connector() uses, before they are scaled to its height and rounded to half
// points.
std::vector<float> dot_offsets(float phase, bool twin) {
    std::vector<float> out;
    for (int i = 0; i < (twin ? 2 : 1); ++i) out.push_back(dot_offset(phase, i));
    return out;
}

std::string tooltip_text(const SignalChainNode& n, bool reorder) {
    std::string t(n.detail);
    // The escapes are the UTF-8 bytes of a dash and a middle dot. The space after each also ends
    // the escape; a hex digit there would be read as part of it.
    t += reorder ? " \xE2\x80\x94 Drag to reorder \xC2\xB7 Click dot to " : " \xE2\x80\x94 Click dot to ";
    t += n.enabled ? "bypass" : "enable";
    return t;
}

}  // namespace signal_chain

// Works in a fixed order: settle the drag left from earlier frames, lay out the strip while node()
// records each rect, then let drop() use those rects. Drag state lives in the context between
// frames, because this object is const and keeps none.
SignalChainResponse SignalChain::show(Ui& ui, std::span<const SignalChainNode> nodes) const {
    const Theme theme = theme::current(ui);
    gui_core::Context& ctx = ui.ctx();
    const Id base = ui.id().with(id_);
    const Color32 flow = flow_color_.value_or(theme.accent);
    const Color32 sink = sink_color_.value_or(theme.accent);
    // The dots' clock runs only while some of the connectors can be seen: a chain scrolled away
    // asks for no frames. Its height is known before it is laid out: the pills, the nodes and a
    // connector after each but the sink.
    float height = 2.0f * kTerminalHeight + kConnectorHeight;
    for (const SignalChainNode& n : nodes)
        height += (n.enabled ? node_height_ : bypassed_node_height_) + kConnectorHeight;
    if (nodes.empty()) height += kConnectorHeight + 2.0f * kTerminalHeight;  // about the text's line
    const bool seen = ui.is_rect_visible(gui_core::rect_from_min_size(ui.cursor().min, {ui.available_width(), height}));
    // Called on every frame, live or not; the last argument tells the clock whether to run. The
    // one phase p drives all the connectors.
    const float p =
        animation::cycle(ctx, base.with("pulse").value(), pulse_period_, theme.reduced_motion, live_ && seen);

    // The drag ends with the button: a release this frame drops it (below), a button found up
    // without one (released outside the window, or a lost frame) and Escape cancel it.
    const Id drag_key = base.with(salt::kChainDrag);
    std::optional<std::uint64_t> dragged;
    if (reorder_) {
        dragged = signal_chain::load_drag_state(ctx, drag_key);
        // Escape is taken from the input only during a drag, so at other times it stays available
        // to the rest of the window.
        if (dragged) {
            const auto& ptr = ctx.input().pointer;
            const bool cancelled = input::consume_plain_key(ctx, gui_core::Key::Escape);
            // On the release frame the button is no longer down but primary_released() is true, so
            // the drag survives for drop() to finish. Escape on that same frame still wins and
            // cancels the move.
            if (cancelled || (!ptr.primary_down() && !ptr.primary_released())) {
                signal_chain::clear_drag_state(ctx, drag_key);
                dragged.reset();
            } else {
                // Keeps frames coming while the drag lasts, so the button is checked again even if
                // the pointer rests.
                ctx.request_repaint();
            }
        }
    }

    SignalChainResponse out;
    // The strip is drawn every frame: the placed-node list reuses the storage kept in the chain's
    // memory from the frame before, given back below.
    const Id placed_key = base.with("placed-nodes");
    std::vector<Placed> placed;
    ctx.data_mut([&](gui_core::IdTypeMap& m) {
        if (auto* kept = m.get_temp_ptr<std::vector<Placed>>(placed_key)) placed.swap(*kept);
    });
    // Throws away last frame's rects but keeps the capacity. Without it node() would append to
    // stale entries and the indices would no longer match nodes.
    placed.clear();
    placed.reserve(nodes.size());  // once, rather than growing node by node
    ui.vertical_centered([&](Ui& col) {
        // The height summed above counts no gaps, and the connectors have to touch the pills and
        // nodes they join.
        col.spacing_mut().item_spacing.y = 0.0f;
        terminal(col, theme, source_label_, flow);
        connector(col, live_, p, flow, twin_dots_);
        if (!nodes.empty()) {
            // Each call appends one entry to placed, in order, so placed[i] belongs to nodes[i].
            // drop() relies on this when it uses one index for both.
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                node(col, theme, base, nodes[i], dragged, out, placed);
                // Each connector runs 0.08 of a period ahead of the one above it, so the dots do
                // not move in step. With i 5 and p 0.7 the sum 1.1 wraps to 0.1.
                const float phase = std::fmod(static_cast<float>(i) * 0.08f + p, 1.0f);
                connector(col, live_ && nodes[i].enabled, phase, nodes[i].color, twin_dots_);
            }
        } else {
            col.label_with(empty_text_, gui_core::FontId::proportional(10.5f), theme.muted, true);
            connector(col, false, 0.0f, flow, twin_dots_);
        }
        terminal(col, theme, sink_label_, sink);
    });

    // A node that started dragging this frame is already the dragged one.
    if (reorder_ && !dragged) dragged = signal_chain::load_drag_state(ctx, drag_key);
    // Must come after the layout, which fills placed, and before the list is handed back below.
    if (reorder_ && dragged) drop(ui, base, nodes, placed, *dragged, flow, out);
    // On the first frame the entry does not exist yet and is created empty. After the swap placed
    // no longer holds this frame's rects.
    ctx.data_mut(
        [&](gui_core::IdTypeMap& m) { m.get_temp_mut_or_default<std::vector<Placed>>(placed_key).swap(placed); });

    // Shows the first selected node, or the first node if none is selected; the empty test makes
    // front() valid.
    if (details_ && !nodes.empty()) {
        const auto sel = std::find_if(nodes.begin(), nodes.end(), [](const SignalChainNode& n) { return n.selected; });
        const SignalChainNode& shown = sel != nodes.end() ? *sel : nodes.front();
        ui.add_space(6.0f);
        ui.separator();
        ui.add_space(4.0f);
        ui.label_with(capitals(shown.title), gui_core::FontId::proportional(10.0f),
                      paint::readable_text_color(shown.color, theme.surface), true);
        ui.label_with(shown.detail, gui_core::FontId::proportional(11.0f), theme.muted, true);
    }
    return out;
}

// Lays out one node, handles its input and paints it. Clicks go to out and the start of a drag
// goes to the context. The dragged key was read before the layout, so on the frame a drag starts
// the node is still painted as usual.
void SignalChain::node(Ui& ui, const Theme& theme, Id base, const SignalChainNode& n,
                       std::optional<std::uint64_t> dragged, SignalChainResponse& out,
                       std::vector<Placed>& placed) const {
    gui_core::Context& ctx = ui.ctx();
    // Leaves 4 points free on each side, but never goes under 88: 200 available gives 192, while
    // 60 still gives 88.
    const float w = std::max(ui.available_width() - 8.0f, 88.0f);
    const float h = n.enabled ? node_height_ : bypassed_node_height_;
    const Rect rect = ui.allocate_space({w, h});
    const Id id = signal_chain::node_id(base, n.key);
    const gui_core::Sense sense = reorder_ ? gui_core::Sense::click_and_drag() : gui_core::Sense::click_sense();
    gui_core::Response r = ui.interact(rect, id, sense);
    signal_chain::accessibility_node(r, n.title, n.selected);
    // Recorded even for a node out of view, since drop() needs the midpoint of every node to find
    // the right index.
    placed.push_back({rect, n.key});

    if (r.dragged()) ctx.set_cursor_icon(gui_core::CursorIcon::Grabbing);
    else if (r.hovered())
        ctx.set_cursor_icon(reorder_ ? gui_core::CursorIcon::Grab : gui_core::CursorIcon::PointingHand);

    // show() discards a drag whose primary button is up, so one that begins without that button is
    // not stored.
    if (reorder_ && r.drag_started() && ctx.input().pointer.primary_down()) {
        // Stores the key, so the drag still follows the right node if the caller changes the list
        // between frames.
        widget_state::insert_drag(ctx, base.with(salt::kChainDrag), n.key);
        ctx.request_repaint();
    }

    const Pos2 pip_c{rect.min.x + 10.0f, gui_core::center(rect).y};
    // The pip's click area spans 2 to 18 points from the left edge, and the title starts at 19, so
    // they do not overlap.
    const Rect pip_rect = gui_core::rect_from_center_size(pip_c, {16.0f, 16.0f});
    gui_core::Response pip = ui.interact(pip_rect, id.with("pip"), gui_core::Sense::click_sense());
    pip.widget_info([&] {
        return gui_core::WidgetInfo::labeled(gui_core::WidgetType::Button, true,
                                             (n.enabled ? "Bypass " : "Enable ") + capitals(n.title));
    });

    if (ui.is_rect_visible(rect)) {
        gui_core::Painter& p = ui.painter();
        // An empty optional equals no key, so this is false for every node when nothing is
        // dragged.
        const bool is_dragged = dragged == n.key;
        const bool hot = n.selected || r.hovered();
        Color32 fill, outline;
        float outline_w = 1.0f;
        if (n.enabled) {
            // The dragged test comes first: the node left behind is faint even when it is selected
            // or hovered, as the pill at the pointer stands for it.
            fill = faded(n.color, is_dragged ? 0.06f
                                  : hot      ? (theme.dark ? 0.28f : 0.22f)
                                             : (theme.dark ? 0.16f : 0.12f));
            outline = faded(n.color, is_dragged ? 0.35f : n.selected ? 0.96f : 0.58f);
            if (n.selected) outline_w = 1.4f;
        } else {
            fill = faded(theme.background, is_dragged ? 0.40f : 0.85f);
            outline = hot ? theme.muted : theme.border;
        }
        p.rect_filled(rect, detail::radius(5.0f), fill);
        p.rect_stroke(rect, detail::radius(5.0f), gui_core::stroke(outline_w, outline));
        if (n.enabled) {
            p.circle_filled(pip_c, 4.4f, faded(n.color, 0.32f));
            p.circle_filled(pip_c, 2.2f, n.color);
        } else {
            p.circle_stroke(pip_c, 2.4f, gui_core::stroke(1.1f, theme.muted));
        }
        const float x = rect.min.x + 19.0f;
        const gui_core::FontId font = gui_core::FontId::proportional(n.enabled ? 9.8f : 9.2f);
        // The title gets the room up to 8 points from the right edge. At the least width of 88
        // that is 61 points, so the floor of 24 is not reached there.
        const paint::TextLayout title =
            paint::fit_text(p, capitals(n.title), font, std::max(rect.max.x - 8.0f - x, 24.0f));
        paint::draw_text_layout(p, {x, gui_core::center(rect).y - title->size().y / 2.0f}, title,
                                n.enabled ? paint::readable_text_color(n.color, theme.surface) : theme.muted);
        if (r.has_focus()) detail::focus_ring(p, rect, 5.0f, theme.accent);
        if (pip.has_focus()) detail::focus_ring(p, pip_rect, 8.0f, theme.accent);
    }

    // The pip goes first, so a press on it toggles and is not also reported as a click on the
    // node. Double click is tested before click, so a frame that reports both toggles.
    if (pip.clicked()) out.toggled = n.key;
    else if (r.double_clicked()) out.toggled = n.key;
    else if (r.clicked()) out.clicked = n.key;
    // Space on a focused node or pip acts here only: the window's Space shortcut (bypass) must
    // not act on the same press.
    paint::consume_activation_keys(ui, r);
    paint::consume_activation_keys(ui, pip);

    // No tooltip during a drag, where it would compete with the pill that follows the pointer.
    if (!dragged && r.hovered()) tooltip::show_on_hover(r, signal_chain::tooltip_text(n, reorder_));
}

// Runs on each frame of a drag: finds the landing place, draws the insertion line and the pill,
// and on release reports the move and ends the drag.
void SignalChain::drop(Ui& ui, Id base, std::span<const SignalChainNode> nodes, std::span<const Placed> placed,
                       std::uint64_t dragged, Color32 flow, SignalChainResponse& out) const {
    gui_core::Context& ctx = ui.ctx();
    const auto pos = ctx.input().pointer.latest_pos();
    const auto it = std::find_if(placed.begin(), placed.end(), [&](const Placed& pl) { return pl.key == dragged; });
    // With no pointer position, or with the dragged node gone from the list, nothing is drawn or
    // moved. The drag state stays; show() clears it on the next frame that finds the button up.
    if (!pos || it == placed.end()) return;
    const auto cur = static_cast<std::size_t>(it - placed.begin());
    std::vector<float> mids;
    mids.reserve(placed.size());
    for (const Placed& pl : placed) mids.push_back(gui_core::center(pl.rect).y);
    // The midpoints ascend because the nodes are laid out from top to bottom, and drop_target()
    // takes the first one below the pointer. The list holds at least the dragged node.
    const DropTarget d = drop_target(mids, cur, pos->y);

    if (d.line_shown) {
        const Rect first = placed.front().rect;
        // 3.5 points puts the line near the middle of the 8 point connector above the node, or of
        // the one below the last node.
        const float y = d.line_before ? placed[*d.line_before].rect.min.y - 3.5f : placed.back().rect.max.y + 3.5f;
        // Clips to the whole screen rather than to the enclosing area, so that area's edge does
        // not cut the line.
        ui.painter().with_clip_rect(ctx.screen_rect()).hline(first.min.x, first.max.x, y, gui_core::stroke(2.0f, flow));
    }

    const SignalChainNode& n = nodes[cur];
    const Theme theme = theme::context_theme(ctx);
    // Sits at tooltip level and takes no input, so it does not get between the pointer and the
    // nodes. The offsets place the pointer near the middle of the 118 by 22 pill.
    gui_core::Area(base.with("drag-pill"))
        .order(gui_core::Order::Tooltip)
        .fixed_pos({pos->x - 54.0f, pos->y - 12.0f})
        .interactable(false)
        .fade_in(false)
        .show(ctx, [&](Ui& area) {
            const Rect r = area.allocate_space({118.0f, 22.0f});
            gui_core::Painter& p = area.painter();
            p.rect(r, detail::radius(6.0f), theme.raised, gui_core::stroke(1.5f, n.color));
            p.circle_filled({r.min.x + 10.0f, gui_core::center(r).y}, 2.5f, n.color);
            // The title starts 18 points in and may take 94, which leaves 6 before the right edge
            // of the pill.
            const paint::TextLayout title =
                paint::fit_text(p, capitals(n.title), gui_core::FontId::proportional(10.0f), 94.0f);
            paint::draw_text_layout(p, {r.min.x + 18.0f, gui_core::center(r).y - title->size().y / 2.0f}, title,
                                    theme.text);
        });

    // The target is an index in the list with the dragged node already taken out. A drop in place
    // is reported too: cur 1 with the line before 2 gives target 1, so the caller can get a move
    // that changes nothing.
    if (ctx.input().pointer.primary_released()) {
        out.moved = SignalChainMove{dragged, d.target};
        signal_chain::clear_drag_state(ctx, base.with(salt::kChainDrag));
    }
}

}  // namespace ecomp
