/*
 * Keeps the kind of the dragged module as one byte in the GUI's temporary memory and turns the
 * pointer's height into a chain position. A drag lasts from start() until a release or a cancel
 * removes that byte; the line, the ghost and the target are worked out anew each frame from the
 * slots drawn in it. The order within a frame matters: bookkeeping() leaves the byte in place on
 * the release frame, so that feedback_and_drop() can still read it after the cards and push the
 * move.
 */
#include "ui/rack/drag/drag.hpp"

#include <string>
#include <vector>

#include "ecomp/drop_target.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"
#include "ui/theme/palette.hpp"

namespace kestova::ui::rack::drag {

using domain::ModuleKind;

namespace {
constexpr std::uint8_t kNone = domain::NO_MODULE;

void store(gui_core::Context& ctx, gui_core::Id key, std::optional<ModuleKind> kind) {
    ctx.data_mut([&](gui_core::IdTypeMap& m) {
        if (kind) m.insert_temp<std::uint8_t>(key, static_cast<std::uint8_t>(*kind));
        else m.remove<std::uint8_t>(key);
    });
}
}  // namespace

gui_core::Id drag_key(gui_core::Id page_region) { return gui_core::Id::make("rack-card-drag").with(page_region); }

std::optional<ModuleKind> dragged(const gui_core::Context& ctx, gui_core::Id key) {
    const std::uint8_t v =
        ctx.data([&](gui_core::IdTypeMap& m) { return m.get_temp<std::uint8_t>(key).value_or(kNone); });
    // A missing entry comes back as kNone, and a byte at or past the kind count reads as no drag,
    // so the cast below only sees values under that count.
    if (v >= domain::MODULE_KIND_COUNT) return std::nullopt;
    return static_cast<ModuleKind>(v);
}

void start(gui_core::Context& ctx, gui_core::Id key, ModuleKind kind) {
    store(ctx, key, kind);
    ctx.request_repaint();
}

void bookkeeping(gui_core::Context& ctx, gui_core::Id key) {
    if (!dragged(ctx, key)) return;
    const gui_core::InputState& in = ctx.input();
    const bool escape = in.key_pressed(gui_core::Key::Escape);
    // The frame of the release still counts as held. Clearing the key here would lose the drop
    // before feedback_and_drop() has seen it.
    const bool held = in.pointer.primary_down() || in.pointer.primary_released();
    if (escape || !held) store(ctx, key, std::nullopt);
    else ctx.request_repaint();
}

DropPlan plan_drop(std::span<const CardSlot> slots, std::size_t current, float pointer_y) {
    DropPlan plan{current, std::nullopt};
    if (slots.empty()) return plan;
    std::vector<float> mids;
    // An index one past the end means the current position is not among the slots.
    std::size_t cur_index = slots.size();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // One midpoint per slot in the same order, so the index that drop_target returns can be
        // used on slots directly.
        mids.push_back((slots[i].rect.min.y + slots[i].rect.max.y) / 2.0f);
        if (slots[i].position == current) cur_index = i;
    }
    const ecomp::DropTarget d = ecomp::drop_target(mids, cur_index, pointer_y);
    if (d.line_before) {
        const std::size_t p = slots[*d.line_before].position;
        // Targets count positions with the dragged card taken out. Dragging position 1 to the gap
        // before position 3 gives 2, while dragging position 3 to the gap before position 1 gives
        // 1.
        plan.target = p > current ? p - 1 : p;
        if (d.line_shown) plan.line_y = slots[*d.line_before].rect.min.y - kLineWidth;
    } else {
        // Below the last card the target is the end of the chain: 3 with four cards. A card
        // already there gets no line.
        plan.target = slots.size() - 1;
        if (plan.target != current) plan.line_y = slots.back().rect.max.y + kLineWidth;
    }
    return plan;
}

void feedback_and_drop(gui_core::Ui& ui, gui_core::Id key, const domain::RackState& rack,
                       std::span<const CardSlot> slots, app::core::ActionQueue& queue) {
    gui_core::Context& ctx = ui.ctx();
    const auto kind = dragged(ctx, key);
    if (!kind) return;
    const auto pointer = ctx.input().pointer.latest_pos();
    const auto current = rack.chain.position(*kind);
    std::optional<std::size_t> armed;
    // Without a pointer position, or once the kind has left the chain, nothing is armed and a
    // release merely ends the drag.
    if (pointer && current) {
        const DropPlan plan = plan_drop(slots, *current, pointer->y);
        if (plan.line_y && !slots.empty()) {
            const float x0 = slots.front().rect.min.x, x1 = slots.front().rect.max.x;
            ui.painter().line_segment({x0, *plan.line_y}, {x1, *plan.line_y},
                                      gui_core::stroke(kLineWidth, kLineColour));
        }
        const auto& d = domain::descriptor(*kind);
        const gui_core::Color32 colour = theme::palette::parse_hex(d.colour);
        const ecomp::Theme t = ecomp::theme::context_theme(ctx);
        gui_core::Area(gui_core::Id::make("rack-drag-ghost"))
            .order(gui_core::Order::Tooltip)
            .fixed_pos({pointer->x + 12.0f, pointer->y - 14.0f})
            .interactable(false)
            .show(ctx, [&](gui_core::Ui& ghost) {
                auto [r, unused] = ghost.allocate_exact_size({150.0f, 26.0f}, gui_core::Sense::hover());
                (void)unused;
                gui_core::Painter& p = ghost.painter();
                p.rect_filled(r, gui_core::CornerRadius::same(7), t.raised);
                p.rect_stroke(r, gui_core::CornerRadius::same(7), gui_core::stroke(1.5f, colour));
                const float cy = gui_core::center(r).y;
                p.circle_filled({r.min.x + 12.0f, cy}, 3.5f, colour);
                // The 28 points taken off are the 22 left of the text, where the dot sits, and 6
                // at the right edge.
                const auto name =
                    ecomp::paint::fit_text(p, d.display_name, gui_core::FontId::proportional(12.0f), 150.0f - 28.0f);
                ecomp::paint::draw_text_layout(p, {r.min.x + 22.0f, cy - name->size().y / 2}, name, t.text);
            });
        armed = slots.empty() ? *current : plan.target;
    }
    if (ctx.input().pointer.primary_released()) {
        if (armed) queue.push(app::core::Action::MoveModule{*armed, *kind});
        store(ctx, key, std::nullopt);
    }
}

}  // namespace kestova::ui::rack::drag
