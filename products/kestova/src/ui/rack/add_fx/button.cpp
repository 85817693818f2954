/*
 * Draws the toolbar button that opens a popover of absent modules and queues the ones that are
 * picked. add_fx_button runs in each pass: it flips the open flag on a click and then calls
 * add_fx_popover, which places an area by the button, runs the content and clears the flag on
 * Escape or an outside press. The content is module_list, which reports a pick back so that the
 * button can close the popover. The chain is read through a const view and changes go out through
 * the action queue.
 */
#include "ui/rack/add_fx/button.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "ecomp/button.hpp"
#include "ecomp/fonts.hpp"
#include "ecomp/input.hpp"
#include "ecomp/modal.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"
#include "gui_core/containers.hpp"
#include "domain/catalogue.hpp"
#include "ui/rack/add_fx/placement.hpp"
#include "ui/rack/language.hpp"

namespace kestova::ui::rack::add_fx {

using gui_core::Rect;
using gui_core::Ui;

namespace {

constexpr ecomp::icons::IconId kAddIcon = ecomp::icons::plus;
constexpr ecomp::icons::IconId kAllLoadedIcon = ecomp::icons::check;

// Works on the press, not on the completed click, and gives false when no pointer position is
// known. The anchor is left out because its own click already toggles the flag: closing on the
// press would let the click that follows open the popover again.
bool pressed_outside(const gui_core::Context& ctx, Rect popover, Rect anchor) {
    const gui_core::InputState& in = ctx.input();
    if (!in.pointer.any_pressed()) return false;
    const auto pos = in.pointer.latest_pos();
    if (!pos) return false;
    return !gui_core::contains(popover, *pos) && !gui_core::contains(anchor, *pos);
}

// The absent modules by section; true when one was added.
bool module_list(Ui& ui, float width, const domain::ChainOrder& chain, app::core::ActionQueue& queue) {
    bool added = false;
    // Leaves 12 points on either side, as the popover frame's inner margin takes them: a 228 wide
    // popover gets a 204 wide list. A very narrow one still gets 80.
    const float list_width = std::max(width - 24.0f, 80.0f);
    ui.set_min_width(list_width);
    ui.set_max_width(list_width);
    const ecomp::Theme t = ecomp::theme::current(ui);
    gui_core::ScrollArea::vertical()
        .id_salt("ks-add-fx-scroll")
        .max_height(340.0f)
        .min_scrolled_height(64.0f)
        .show(ui, [&](Ui& list) {
            list.set_min_width(list_width);
            list.spacing_mut().item_spacing.y = 2.0f;
            const auto sections = absent_by_section(chain);
            // The array index doubles as the ModuleSection value, matching how absent_by_section
            // fills it.
            for (std::size_t s = 0; s < sections.size(); ++s) {
                // Skipped before the title is drawn, so a section with nothing to add leaves no
                // lone heading.
                if (sections[s].empty()) continue;
                list.add_space(4.0f);
                list.label_with(std::string(domain::module_section_title(static_cast<domain::ModuleSection>(s))),
                                {9.5f, gui_core::FontFamily::named(ecomp::fonts::kEmphasisFamily)}, t.muted, false);
                for (domain::ModuleKind k : sections[s]) {
                    const auto& d = domain::descriptor(k);
                    gui_core::Response r = ecomp::Button(d.display_name)
                                               .kind(ecomp::ButtonKind::Ghost)
                                               .size(ecomp::SizeClass::Compact)
                                               .fill_width(true)
                                               .show(list);
                    ecomp::tooltip::text_tooltip(r, d.description);
                    if (r.clicked()) {
                        // The action is only queued, so the lists being walked here do not change
                        // under the loop.
                        queue.push(app::core::Action::AddModule{k});
                        added = true;
                    }
                }
            }
        });
    return added;
}

}  // namespace

void add_fx_popover(const Popover& popover, gui_core::Context& ctx, bool& open,
                    const std::function<void(Ui&, float)>& content) {
    // While closed the content does not run at all, so whatever it reports keeps the caller's
    // initial value.
    if (!open) return;
    const Rect c = ecomp::Modal::content_area(ctx);
    // The placed width can be smaller than the one asked for when the content area is narrow; the
    // content is given the placed one.
    const PopoverPlacement place = place_popover(c, popover.anchor, popover.width, popover.prefer_above);
    // Taken before the content runs, so that a popup opened or closed by the content in this pass
    // does not alter who gets the Escape below.
    const bool other_popup = ctx.any_popup_open();
    const ecomp::Theme t = ecomp::theme::context_theme(ctx);
    // The placement is worked out without knowing the content's height, so the area is also
    // constrained to the same rectangle.
    const auto shown = gui_core::Area(popover.id.with("popover"))
                           .order(gui_core::Order::Foreground)
                           .fixed_pos({place.left, place.top})
                           .constrain_to(c)
                           .show(ctx, [&](Ui& ui) {
                               gui_core::Frame::none()
                                   .with_fill(t.raised)
                                   .with_stroke(gui_core::stroke(1.0f, t.border))
                                   .with_corner_radius(gui_core::CornerRadius::same(10))
                                   .with_shadow(ecomp::Modal::shadow(t.dark))
                                   .with_inner_margin(gui_core::Margin{12, 12, 10, 10})
                                   .show(ui, [&](Ui& inner) { content(inner, place.width); });
                           });
    // The order of the test matters: with another popup open the key is not consumed, and stays
    // there for that popup.
    if (!other_popup && ecomp::input::consume_plain_key(ctx, gui_core::Key::Escape)) open = false;
    if (pressed_outside(ctx, shown.response.rect, popover.anchor)) open = false;
}

void add_fx_button(Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags, app::core::ActionQueue& queue) {
    const bool zh = chinese_active(ui.ctx());
    if (view.rack.chain.absent_kinds().empty()) {
        // Without this the flag would stay set while the chain is full, and the popover would
        // reappear by itself once a module is removed.
        flags.add_module_open = false;
        ui.add_enabled_ui(false, [&](Ui& off) {
            const std::string all = std::to_string(domain::MODULE_KIND_COUNT);
            gui_core::Response r = ecomp::Button(zh ? "全部 " + all + " 个已加载" : "All " + all + " loaded")
                                       .kind(ecomp::ButtonKind::Ghost)
                                       .leading_icon(kAllLoadedIcon)
                                       .show(off);
            if (zh) r.on_disabled_hover_text("全部 " + all + " 个吉他效果器已加载到信号链中");
            else r.on_disabled_hover_text("Every guitar effect is loaded in the signal chain");
        });
        return;
    }
    gui_core::Response r = ecomp::Button(tr(zh, "Add FX", "添加效果"))
                               .kind(ecomp::ButtonKind::Ghost)
                               .leading_icon(kAddIcon)
                               .selected(flags.add_module_open)
                               .show(ui);
    // With the popover open the hint would lie over the popover's own title.
    if (!flags.add_module_open)
        ecomp::tooltip::text_tooltip(
            r, tr(zh, "Insert a guitar processor into the signal chain", "向信号链中插入一个吉他效果模块"));
    // Flipped before the popover call below, so an opening click shows the popover in the same
    // pass.
    if (r.clicked()) flags.add_module_open = !flags.add_module_open;
    bool added = false;
    add_fx_popover({gui_core::Id::make("ks-add-fx-popover"), r.rect, kPopoverWidth, false}, ui.ctx(),
                   flags.add_module_open,
                   [&](Ui& content, float width) { added = module_list(content, width, view.rack.chain, queue); });
    // The popover may have cleared the flag itself by now, so the pick is combined with it and
    // cannot set it again.
    flags.add_module_open = flags.add_module_open && !added;
}

}  // namespace kestova::ui::rack::add_fx
