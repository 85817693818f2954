/*
 * Draws the rack page in one pass: a header with the toolbar, then a scroll area with the optional
 * output section and the cards of the chain. Changes to the rack leave as actions on the queue,
 * while open drawers and the marker of a newly added module are written straight into the UI
 * flags. The drag spans the whole pass: its bookkeeping runs before anything is drawn, card_list()
 * records where each card landed, and the drop feedback reads those rectangles once the list is
 * complete.
 */
#include "ui/rack/page/page.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "ecomp/button.hpp"
#include "ecomp/fonts.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/rows.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"
#include "gui_core/containers.hpp"
#include "ui/panels/master.hpp"
#include "ui/panels/tuner.hpp"
#include "ui/rack/add_fx/button.hpp"
#include "ui/rack/card/card.hpp"
#include "ui/rack/drag/drag.hpp"
#include "ui/rack/language.hpp"
#include "ui/rack/sculptor/strip.hpp"
#include "ui/theme/palette.hpp"
#include "ui/widgets/gesture_guard.hpp"

namespace kestova::ui::rack::page {

using app::core::CardState;
using domain::ModuleKind;
using gui_core::Align;
using gui_core::Layout;
using gui_core::Ui;

namespace {

constexpr ecomp::icons::IconId kCollapseIcon = ecomp::icons::chevron_up;
constexpr ecomp::icons::IconId kExpandIcon = ecomp::icons::chevron_down;
constexpr ecomp::icons::IconId kResetIcon = ecomp::icons::undo;
constexpr ecomp::icons::IconId kEmptyChainIcon = ecomp::icons::sliders_vertical;

// Shared by the drawing helpers for the length of one show() call. It holds references, so it must
// not outlive that call, and show() fills it by position, so the order of the fields matters.
struct Pass {
    const app::core::FrameView& view;
    app::core::UiFlags& flags;
    app::core::ActionQueue& queue;
    gui_core::Id drag_key;
    bool zh = false;
    bool live = false;
};

void edit_toolbar(Ui& ui, Pass& p) {
    ui.spacing_mut().item_spacing.x = 4.0f;
    const bool zh = p.zh;
    // Placed from the right edge leftwards.
    const bool bypassed = p.view.bypass;
    gui_core::Response bypass = ecomp::Button(bypassed ? tr(zh, "Bypassed", "已旁通") : tr(zh, "Bypass", "旁通"))
                                    .kind(ecomp::ButtonKind::Ghost)
                                    .status(bypassed ? ecomp::Tone::Warning : ecomp::Tone::Success)
                                    .show(ui);
    ecomp::tooltip::text_tooltip(bypass,
                                 tr(zh, "Hear the dry guitar DI without the rack", "旁通效果链，直接监听干声吉他 DI"));
    if (bypass.clicked()) p.queue.push(app::core::Action::ToggleBypass{});

    add_fx::add_fx_button(ui, p.view, p.flags, p.queue);

    if (ecomp::IconButton(kResetIcon, tr(zh, "Reset rig to Zaravad Uvivoz Avedo", "重置为默认吉他音色"))
            .kind(ecomp::ButtonKind::Ghost)
            .show(ui)
            .clicked())
        p.queue.push(app::core::Action::ResetChain{});

    // One open drawer is enough to offer collapsing: with one of five open the click closes it,
    // and only with none open does it expand them.
    bool any_expanded = false;
    for (ModuleKind k : p.view.rack.chain.as_slice())
        any_expanded = any_expanded || effectively_expanded(p.flags, p.view.rack, k);
    const auto icon = any_expanded ? kCollapseIcon : kExpandIcon;
    const auto tip = any_expanded ? tr(zh, "Collapse all module drawers", "折叠所有模块面板")
                                  : tr(zh, "Expand all module drawers", "展开所有模块面板");
    // The fill covers every kind, also those outside the chain, and replaces FollowEnabled. From
    // then on a drawer no longer opens or closes with its module's enabled state.
    if (ecomp::IconButton(icon, tip).kind(ecomp::ButtonKind::Ghost).show(ui).clicked())
        p.flags.card_states.fill(any_expanded ? CardState::Collapsed : CardState::Expanded);
}

void chain_header(Ui& ui, Pass& p) {
    const ecomp::Theme t = ecomp::theme::current(ui);
    ui.horizontal([&](Ui& row) {
        // The tools first, from the right edge; the texts take the room they leave, the count cut
        // short with an ellipsis, so a wider toolbar (a narrow window, "Bypassed") never covers it.
        gui_core::UiBuilder b;
        b.with_layout(Layout::right_to_left(Align::Center));
        Ui tools = row.new_child(b);
        edit_toolbar(tools, p);
        // The toolbar's extent is known only after it has been drawn, which is why the texts are
        // laid out second.
        const gui_core::Rect tools_rect = tools.min_rect();
        const gui_core::Rect free = row.available_rect_before_wrap();
        // With the tools starting at x = 400 and the row at 16, the texts get 376 points. The
        // clamp keeps the width from going negative when the toolbar fills the row.
        const float room = std::max(0.0f, tools_rect.min.x - free.min.x - 8.0f);
        row.allocate_ui_with_layout(
            {room, gui_core::height(free)}, Layout::left_to_right(Align::Center), [&](Ui& texts) {
                texts.label_with(std::string(tr(p.zh, "Guitar Rig", "吉他音色链")),
                                 {15.0f, gui_core::FontFamily::named(ecomp::fonts::kEmphasisFamily)}, t.text, false);
                const float left = texts.available_width();
                // With less than 24 points left after the title, the count is dropped altogether.
                if (left < 24.0f) return;
                const gui_core::FontId font = gui_core::FontId::proportional(11.0f);
                const std::string text = active_count_text(p.view.rack, p.zh);
                const ecomp::paint::TextLayout count = ecomp::paint::fit_text(texts.painter(), text, font, left);
                auto [rect, label] = texts.allocate_exact_size(count->size(), gui_core::Sense::hover());
                ecomp::paint::draw_text_layout(texts.painter(), rect.min, count, t.muted);
                // Read whole, even when the line shows it cut short.
                const bool enabled = texts.is_enabled();
                label.widget_info(
                    [&] { return gui_core::WidgetInfo::labeled(gui_core::WidgetType::Label, enabled, text); });
            });
        // The tools were drawn in a separate child, so their rectangle is added here for the row
        // to be tall and wide enough to hold them.
        row.expand_to_include_rect(tools_rect);
    });
}

void output_section(Ui& ui, Pass& p) {
    ecomp::SectionHeader header;
    header.title = tr(p.zh, "Output", "输出");
    header.description = tr(p.zh, "Metered after the guitar chain", "效果链后总输出电平表");
    ecomp::panel::section_header(ui, header);
    ui.add_space(6.0f);
    panels::master::show_strip(ui, p.view.rack, p.view.meters, p.queue);
    ui.add_space(10.0f);
    panels::tuner::show_readout(ui, p.view.tuner_reading, p.flags.tuner_reference,
                                p.view.input_available && !p.view.audio_problem, true);
    ui.add_space(8.0f);
    // A rule one point high across the full width sets the section off from the cards below.
    auto [rule, unused] = ui.allocate_exact_size({ui.available_width(), 1.0f}, gui_core::Sense::hover());
    (void)unused;
    ui.painter().rect_filled(rule, gui_core::CornerRadius::same(0), ecomp::theme::current(ui).border);
    ui.add_space(8.0f);
}

// The kit's large empty state, drawn here until the kit offers one.
void empty_chain(Ui& ui) {
    const ecomp::Theme t = ecomp::theme::current(ui);
    ui.with_layout(Layout::top_down(Align::Center), [&](Ui& col) {
        col.add_space(24.0f);
        auto [icon, unused] = col.allocate_exact_size({32.0f, 32.0f}, gui_core::Sense::hover());
        (void)unused;
        ecomp::icons::paint_icon(kEmptyChainIcon, col.painter(), icon, t.muted);
        col.add_space(8.0f);
        col.label_with("Guitar chain is empty", {14.0f, gui_core::FontFamily::named(ecomp::fonts::kEmphasisFamily)},
                       t.text, false);
        col.label_with("Use Add FX above to insert Gate, Overdrive, Amp Head, Cabinet IR, and Studio FX.",
                       gui_core::FontId::proportional(11.5f), t.muted, true);
        col.add_space(24.0f);
    });
}

// The cards' places this frame, for the drag's drop targets: a chain holds each kind at most
// once, so they stay on the stack.
struct Slots {
    std::array<drag::CardSlot, domain::MODULE_KIND_COUNT> list{};
    std::size_t count = 0;
    void push(const drag::CardSlot& slot) {
        // A push beyond the capacity is ignored instead of writing past the array.
        if (count < list.size()) list[count++] = slot;
    }
    // The span points into this object, so it is valid only as long as the Slots it came from. It
    // covers the filled entries, not the whole array.
    std::span<const drag::CardSlot> placed() const { return {list.data(), count}; }
};

void card_list(Ui& ui, Pass& p, Slots& slots) {
    ui.vertical([&](Ui& col) {
        col.set_min_width(col.available_width());
        // Set before anything is drawn in the column, so the fading under bypass covers the
        // sculptor strip and the cards alike.
        if (p.view.bypass) col.multiply_opacity(theme::palette::contrast_mix(ecomp::theme::current(col)));
        sculptor::show(col, p.view, p.queue);
        col.add_space(7.0f);
        const auto chain = p.view.rack.chain.as_slice();
        // Returning here leaves the slots empty, a case that plan_drop() and the drop feedback
        // both handle.
        if (chain.empty()) {
            empty_chain(col);
            return;
        }
        // The stored selection is a plain number. It is checked against the kind count before the
        // cast, and anything outside falls back to the amp.
        const ModuleKind selected_kind = p.flags.selected_module < domain::MODULE_KIND_COUNT
                                             ? static_cast<ModuleKind>(p.flags.selected_module)
                                             : ModuleKind::Amp;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const ModuleKind k = chain[i];
            // Read before the card is drawn and reused for the toggle below, so a click reverses
            // what the user saw.
            const bool expanded = effectively_expanded(p.flags, p.view.rack, k);
            card::CardInput in;
            in.kind = k;
            in.settings = &p.view.rack.module(k);
            in.meters = &p.view.meters;
            in.custom_ir = p.view.custom_ir;
            in.selected = selected_kind == k;
            in.expanded = expanded;
            in.live = p.live;
            const card::CardResult r = card::show(col, in, p.queue);
            const std::size_t ki = domain::to_index(k);
            // The toggle stores a fixed state. An enabled card on FollowEnabled is shown open, so
            // its first toggle stores Collapsed, and switching the module off and on no longer
            // reopens it.
            if (r.expand_toggled) p.flags.card_states[ki] = expanded ? CardState::Collapsed : CardState::Expanded;
            // The primary button has to be down as well, because bookkeeping() cancels a drag that
            // is not held by it.
            if (r.handle.drag_started() && col.input().pointer.primary_down()) drag::start(col.ctx(), p.drag_key, k);
            // Each card gets a slot, including those scrolled out of sight, so slot i is chain
            // position i and the last slot is the end of the chain.
            slots.push({i, k, r.frame.rect});
            // Handled once: the card is opened, scrolled to the centre unless it is already wholly
            // visible, and the marker is cleared so that later frames leave the scroll position
            // alone. The card was drawn before its state changes here, so a drawer that was closed
            // shows open from the next frame.
            if (p.flags.added_module == ki) {
                p.flags.card_states[ki] = CardState::Expanded;
                if (!gui_core::contains_rect(col.clip_rect(), r.frame.rect))
                    col.scroll_to_rect(r.frame.rect, Align::Center);
                p.flags.added_module = app::core::kNoModule;
            }
            col.add_space(5.0f);
        }
    });
}

}  // namespace

// A state chosen by the user wins. Only FollowEnabled leaves the switch and takes the module's own
// enabled flag.
bool effectively_expanded(const app::core::UiFlags& flags, const domain::RackState& rack, ModuleKind kind) {
    switch (flags.card_states[domain::to_index(kind)]) {
        case CardState::Collapsed: return false;
        case CardState::Expanded: return true;
        case CardState::FollowEnabled: break;
    }
    return rack.module(kind).enabled;
}

// Three enabled modules in a chain of five give "3 of 5 active".
std::string active_count_text(const domain::RackState& rack, bool zh) {
    const std::string on = std::to_string(rack.active_module_count());
    const std::string all = std::to_string(rack.chain.len());
    return zh ? "已启用 " + on + " / " + all : on + " of " + all + " active";
}

void show(Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags, bool show_output_section,
          app::core::ActionQueue& queue) {
    // The last value is the live flag handed to the cards: a single one of an audio problem,
    // bypass, a stopped engine or a quiet state is enough to turn it off.
    Pass p{view,
           flags,
           queue,
           drag::drag_key(ui.id()),
           chinese_active(ui.ctx()),
           !view.audio_problem && !view.bypass && view.engine_running && !view.quiet};
    drag::bookkeeping(ui.ctx(), p.drag_key);
    chain_header(ui, p);
    ui.add_space(6.0f);
    // Declared outside the scroll area's callback and filled by card_list(), then read by the drop
    // feedback in the same frame. A new one each pass means no rectangle from an earlier layout is
    // reused.
    Slots slots;
    // The bar widens when the pointer comes near; keeping its full width free of the cards, it
    // never covers their right corners.
    gui_core::ScrollStyle& bar = ui.style_mut().spacing.scroll;
    // Taking the larger value only ever raises the setting: a bar 10 wide with a margin of 2
    // reserves at least 12 points.
    bar.floating_allocated_width = std::max(bar.floating_allocated_width, bar.bar_width + bar.bar_outer_margin);
    gui_core::ScrollArea::vertical()
        .id_salt("rack-page")
        .min_scrolled_height(64.0f)
        .auto_shrink(false, false)
        .show(ui, [&](Ui& content) {
            content.set_min_width(std::max(content.available_width(), 64.0f));
            // The section appears only when both the caller and the host ask for it.
            if (show_output_section && view.host.output_section) output_section(content, p);
            card_list(content, p, slots);
            drag::feedback_and_drop(content, p.drag_key, view.rack, slots.placed(), queue);
        });
    // Controls that vanished mid-drag (switched off, removed, collapsed) still end their gesture.
    widgets::gesture_guard::finish(ui.ctx(), queue);
}

}  // namespace kestova::ui::rack::page
