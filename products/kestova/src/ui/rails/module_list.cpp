/*
 * Draws the grid of module cells and turns clicks on them into actions. module_list lays out the
 * rows and calls module_row twice in each; module_row reads the cell's state from the rack, paints
 * the look, indicator, name and thumbnail from it, then handles the click with that same state.
 * The rack is only read here: changes go through the queue, and the one flag written is the module
 * to reveal.
 */
#include "ui/rails/module_list.hpp"

#include <algorithm>
#include <string>

#include "domain/catalogue.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/oled_screen.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"
#include "ui/a11y/labels.hpp"
#include "ui/rails/module_cells.hpp"
#include "ui/rails/focus_and_language.hpp"
#include "ui/screens/screens.hpp"
#include "ui/theme/palette.hpp"

namespace kestova::ui::rails {

using gui_core::Color32;
using gui_core::Pos2;
using gui_core::Rect;

namespace {

// The green of a module about to be inserted.
constexpr Color32 kInsertGreen{0x6a, 0xd4, 0x76, 0xff};

using ecomp::paint::mix;
using ecomp::paint::scale_linear;

struct CellLook {
    Color32 fill;
    Color32 outline;
    Color32 name;
};

// The order of the cases matters. An absent module is dealt with first, so being selected changes
// only its name colour; a selected module in the chain looks the same on or bypassed, and the
// indicator tells the two apart. Hover changes only absent and bypassed cells.
CellLook cell_look(const ecomp::Theme& t, const ModuleCellState& s, bool hovered, Color32 c) {
    if (!s.in_chain) {
        return {hovered ? scale_linear(t.subtle, 0.55f) : scale_linear(t.background, 0.85f),
                hovered ? scale_linear(kInsertGreen, 0.7f) : scale_linear(t.border, 0.55f),
                s.selected ? t.text : t.muted};
    }
    if (s.selected) return {mix(t.raised, c, t.dark ? 0.16f : 0.10f), c, t.text};
    if (s.enabled) return {t.raised, scale_linear(c, 0.55f), t.text};
    return {hovered ? scale_linear(t.subtle, 0.75f) : mix(t.background, t.surface, 0.55f),
            hovered ? mix(t.border, c, 0.42f) : scale_linear(t.border, 0.8f), mix(t.text, t.muted, 0.58f)};
}

// enabled implies in_chain, so testing it first leaves the second case to bypassed modules: a lit
// dot with a halo, a small dim dot, or a plus sign for a module not in the chain.
void state_indicator(gui_core::Painter& p, Pos2 at, const ModuleCellState& s, bool hovered, Color32 c,
                     const ecomp::Theme& t) {
    if (s.enabled) {
        p.circle_filled(at, 4.6f, scale_linear(c, 0.28f));
        p.circle_filled(at, 2.4f, c);
    } else if (s.in_chain) {
        p.circle_filled(at, 2.1f, scale_linear(t.muted, 0.45f));
    } else {
        ecomp::icons::paint_icon(ecomp::icons::plus, p, gui_core::rect_from_center_size(at, {9.0f, 9.0f}),
                                 hovered ? kInsertGreen : t.muted);
    }
}

void module_row(gui_core::Ui& ui, domain::ModuleKind kind, float width, const app::core::FrameView& view,
                app::core::UiFlags& flags, app::core::ActionQueue& queue) {
    const ecomp::Theme theme = ecomp::theme::current(ui);
    const domain::ModuleDescriptor& d = domain::descriptor(kind);
    const ModuleCellState state = module_cell_state(view.rack, flags.selected_module, kind);
    const Color32 c = theme::palette::parse_hex(d.colour);

    // The space is taken and the click handled even when the cell is scrolled out of sight; only
    // the painting is skipped, so the grid's height does not depend on what is visible.
    auto [rect, response] = ui.allocate_exact_size({width, kModuleCellHeight}, gui_core::Sense::click_sense());
    response.widget_info(a11y::module_row_info(d.display_name, state.selected));
    if (ui.is_rect_visible(rect)) {
        gui_core::Painter p = ui.painter_at(rect);
        const bool hovered = response.hovered();
        const CellLook look = cell_look(theme, state, hovered, c);
        p.rect(rect, gui_core::CornerRadius::same(8), look.fill,
               gui_core::stroke(state.selected ? 1.4f : 1.0f, look.outline));
        state_indicator(p, {rect.max.x - 10.0f, rect.min.y + 10.0f}, state, hovered, c, theme);
        const float left = rect.min.x + 7.0f;
        // The name stops 18 points short of the right edge, clear of the indicator, which reaches
        // about 14.6 points in. A 105-point cell leaves 105 - 7 - 18 = 80 for the text.
        const auto name = ecomp::paint::fit_text(p, d.display_name, gui_core::FontId::proportional(10.5f),
                                                 std::max((rect.max.x - 18.0f) - left, 24.0f));
        ecomp::paint::draw_text_layout(p, {left, rect.min.y + 10.0f - name->size().y / 2}, name, look.name);
        // Below the name line: a 105 x 60 cell gives a 95 x 35 screen. The settings are read for
        // absent modules too, whose screen is then drawn unlit.
        module_row_screen(p, {{rect.min.x + 5.0f, rect.min.y + 20.0f}, {rect.max.x - 5.0f, rect.max.y - 5.0f}}, kind, c,
                          view.rack.module(kind), state.enabled, theme.dark);
        if (response.has_focus()) focus_outline(p, rect, 8, theme);
    }
    response.on_hover_cursor(gui_core::CursorIcon::PointingHand);
    ecomp::tooltip::text_tooltip(response, module_cell_tooltip(state, kind));
    if (response.clicked()) {
        const ModuleCellClick click = module_cell_click(state, kind, response.double_clicked());
        for (const app::core::Action& a : click.actions) queue.push(a);
        // An inserting click leaves reveal at kNoModule, and the flag then keeps its value.
        if (click.reveal != app::core::kNoModule) flags.added_module = click.reveal;
        // The Space or Enter that chose the cell must not also reach the window's shortcuts.
        ecomp::paint::consume_activation_keys(ui, response);
    }
}

}  // namespace

void module_row_screen(gui_core::Painter& painter, Rect rect, domain::ModuleKind kind, Color32 color,
                       const domain::ModuleSettings& settings, bool lit, bool dark) {
    ecomp::OledScreen style;
    // The glow comes from a table by the kind's index, while the accent is the colour the caller
    // passes.
    style.glow = screens::SCREEN_GLOW_COLORS[domain::to_index(kind)];
    style.height = 84.0f;
    style.corner_radius = 7.0f;
    style.padding = {4.0f, 3.0f};
    style.accent = color;
    style.lit = lit;
    style.grid = false;
    style.glare = true;
    style.highlight = true;
    const screens::ScreenState still = screens::preview_state(lit);
    style.brightness(0.35f).paint_at(painter, rect, dark, [&](ecomp::OledCanvas& canvas) {
        screens::ModuleScreenInput in = screens::screen_input(canvas, settings.values, still);
        screens::draw_module_screen(kind, in);
    });
}

void module_list(gui_core::Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags,
                 app::core::ActionQueue& queue) {
    // Measured once, before any row, so the cells of both columns share one width.
    const float width = module_cell_width(ui.available_width());
    // With the default spacing gone, add_space below is the only gap between rows: each takes 60 +
    // 6 = 66 points.
    ui.spacing_mut().item_spacing = {0.0f, 0.0f};
    for (const auto& [left, right] : module_cell_rows()) {
        ui.allocate_ui_with_layout({ui.available_width(), kModuleCellHeight},
                                   gui_core::Layout::left_to_right(gui_core::Align::Min), [&](gui_core::Ui& row) {
                                       // The gap between the two cells; at 216 points, 105 + 6 +
                                       // 105 fills the row exactly.
                                       row.spacing_mut().item_spacing = {kModuleCellGap, 0.0f};
                                       module_row(row, left, width, view, flags, queue);
                                       module_row(row, right, width, view, flags, queue);
                                   });
        ui.add_space(kModuleCellGap);
    }
}

}  // namespace kestova::ui::rails
