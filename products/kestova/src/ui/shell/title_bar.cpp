/*
 * Draws the strip across the top of the window and turns presses on it into results, window
 * commands and menu actions. title_bar opens a panel of fixed height, registers the drag area and
 * then runs title_row, which places the brand block, gives the menu bar the room left over and
 * ends with the window buttons or a blank of the same width. Clicks on the logo and the close
 * button go back to the caller in TitleBarResult, while the menu bar works through the flags and
 * the queue. The rig name and its unsaved mark are read afresh from the view on each call.
 */
#include "ui/shell/title_bar.hpp"

#include <algorithm>
#include <string>

#include "ecomp/input.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"
#include "ui/a11y/labels.hpp"
#include "ui/theme/palette.hpp"

namespace kestova::ui::shell {
namespace {

using gui_core::Color32;
using gui_core::Pos2;
using gui_core::Rect;

constexpr float kRowHeight = 26.0f;

// Coordinates lie on a grid of 64 units across the tile, which paint_logo scales by side / 64: in
// a 26 px tile the middle bar, from 11 to 53, is about 17 px tall. The colour is an index into the
// three colours there, so it must stay within 0 to 2.
struct Bar {
    float x, y0, y1;
    int colour;  // 0 green, 1 amber, 2 cyan
};
constexpr Bar kBars[] = {{15, 28, 40, 0}, {23.5f, 19, 47, 1}, {32, 11, 53, 1}, {40.5f, 20, 46, 0}, {49, 27, 39, 2}};

// One line of text at the size, allocated in the layout.
gui_core::Response text_item(gui_core::Ui& ui, std::string_view text, float size, Color32 color) {
    const gui_core::FontId font = gui_core::FontId::proportional(size);
    // The layout is made before the space is allocated, so the item takes exactly the size of its
    // text, and the same layout is then painted.
    const ecomp::paint::TextLayout layout = ecomp::paint::layout_text(ui.painter(), text, font);
    auto [rect, response] = ui.allocate_exact_size(layout->size(), gui_core::Sense::hover());
    ecomp::paint::draw_text_layout(ui.painter(), rect.min, layout, color);
    return response;
}

void title_row(gui_core::Ui& row, const TitleBarInputs& in, const app::core::FrameView& view, app::core::UiFlags& flags,
               app::core::ActionQueue& queue, TitleBarResult& result) {
    const float spacing = row.spacing().item_spacing.x;
    // The width of the window buttons and one gap are held back on the right even when no buttons
    // are drawn. In a very narrow window the room becomes 0 instead of negative.
    const float room = std::max(row.available_width() - ecomp::window_chrome::kCaptionWidth - spacing, 0.0f);
    const Rect start = row.available_rect_before_wrap();
    const float top = start.min.y + std::max(0.0f, (gui_core::height(start) - kRowHeight) / 2.0f);

    gui_core::UiBuilder brand_b;
    brand_b.with_id_salt(gui_core::Id::make("brand"))
        .with_max_rect({{start.min.x, top}, {start.min.x + room, top + kRowHeight}})
        .with_layout(gui_core::Layout::left_to_right(gui_core::Align::Center));
    gui_core::Ui brand = row.new_child(brand_b);
    if (title_brand(brand, view.rig_name, view.unsaved, in.menu_width)) result.logo_clicked = true;
    // The menus start after what the brand really took up, but never count more than the room
    // there is.
    const float used = std::min(gui_core::width(brand.min_rect()), room);

    // For example, a start at 14 with 200 used and a gap of 8 puts the menus at 222. If the brand
    // fills the room, this point lies past the right edge, and the max in the rectangle below
    // keeps its width from going negative.
    const float menu_x = start.min.x + used + (used > 0.0f ? spacing : 0.0f);
    gui_core::UiBuilder menu_b;
    menu_b.with_id_salt(gui_core::Id::make("menus"))
        .with_max_rect({{menu_x, top}, {std::max(menu_x, start.min.x + room), top + kRowHeight}})
        .with_layout(gui_core::Layout::left_to_right(gui_core::Align::Center));
    gui_core::Ui menu_area = row.new_child(menu_b);
    const menus::MenuBarView bar = menu_bar_view(view, flags);
    menus::menu_bar(menu_area, bar, flags, queue);

    // Both child areas were placed by explicit rectangles, so the row itself is moved on here by
    // the full room. That puts the buttons at the right end whatever the brand and menus used.
    row.allocate_space({room, kRowHeight});
    if (in.window_buttons) {
        // The window state may be unknown: it then counts as not maximised, and the focus below as
        // present.
        const ecomp::ViewportFlags state = ecomp::window_chrome::window_state(row.ctx());
        const bool maximised = state.maximized.value_or(false);
        const bool focused = row.ctx().viewport().focused.value_or(true);
        if (ecomp::window_chrome::caption_buttons(row, in.colors, maximised, focused, in.labels))
            result.close_clicked = true;
    } else {
        row.allocate_space({ecomp::window_chrome::kCaptionWidth, kRowHeight});
    }
}

}  // namespace

void paint_logo(gui_core::Painter& p, Rect square, Color32 surface) {
    const float side = gui_core::width(square);
    const float s = side / 26.0f;
    const Color32 colours[] = {theme::palette::readable_on({0x6a, 0xd4, 0x76, 0xff}, surface),
                               theme::palette::readable_on({0xf5, 0x9e, 0x0b, 0xff}, surface),
                               theme::palette::readable_on({0x22, 0xd3, 0xee, 0xff}, surface)};
    const gui_core::CornerRadius radius = gui_core::CornerRadius::from_float(7.0f * s);
    p.rect_filled(square, radius, {19, 38, 21, 46});
    p.rect_stroke(square, radius, {1.0f * s, {70, 140, 78, 168}});
    const float unit = side / 64.0f;
    // The scale s is 1 at 26 px. The first value is about 1.71, so the minimum of 1.8 decides: a
    // bar is 1.8 px thick in the title bar and 3.6 px in a 52 px icon.
    const float line = std::max(26.0f * 4.2f / 64.0f, 1.8f) * s;
    for (const Bar& b : kBars) {
        const float x = square.min.x + b.x * unit;
        p.line_segment({x, square.min.y + b.y0 * unit}, {x, square.min.y + b.y1 * unit}, {line, colours[b.colour]});
    }
    p.circle_filled({square.max.x - 4.5f * s, square.min.y + 4.5f * s}, 1.8f * s, colours[1]);
}

menus::MenuBarView menu_bar_view(const app::core::FrameView& view, const app::core::UiFlags& flags) {
    menus::MenuBarView v;
    // A factory rig leaves the name at its default, so the menu bar gets a name only for a rig of
    // the user's own.
    if (view.rig_source == app::core::RigSource::User) v.user_rig_name = view.rig_name;
    v.rigs = view.rig_list;
    v.can_undo = view.undo_available;
    v.can_redo = view.redo_available;
    v.bypass = view.bypass;
    v.host = view.host;
    v.settings_open = flags.audio_settings_open;
    v.left_rail_tab = flags.rail_tab;
    return v;
}

gui_core::Response brand_logo_button(gui_core::Ui& area) {
    auto [rect, response] = area.allocate_exact_size({30.0f, kRowHeight}, gui_core::Sense::click_sense());
    response.widget_info(a11y::brand_button_info());
    const ecomp::Theme theme = ecomp::theme::current(area);
    const Pos2 c = gui_core::center(rect);
    // The 26 px tile is centred in the 30 px wide button, which leaves 2 px on either side that
    // also react to clicks.
    paint_logo(area.painter(), {{c.x - 13.0f, c.y - 13.0f}, {c.x + 13.0f, c.y + 13.0f}}, theme.surface);
    if (response.hovered()) area.ctx().set_cursor_icon(gui_core::CursorIcon::PointingHand);
    return response;
}

bool title_brand(gui_core::Ui& area, std::string_view rig_name, bool unsaved, float reserved_menu_width) {
    const ecomp::Theme theme = ecomp::theme::current(area);
    // The click is taken before the early returns below, so the logo works even when there is no
    // space for the rig name.
    const bool clicked = brand_logo_button(area).clicked();
    text_item(area, "Kestova", 13.0f, theme.text);
    if (rig_name.empty()) return clicked;
    const float spacing = area.spacing().item_spacing.x;
    // The menus' width is set aside first: 300 px available with 220 reserved and a gap of 8
    // leaves 72. Under 32 px the rig name and its separator are left out altogether.
    const float room = std::max(area.available_width() - reserved_menu_width - spacing, 0.0f);
    if (room < 32.0f) return clicked;
    text_item(area, "\u00B7", 13.0f, theme.muted);

    const gui_core::FontId font = gui_core::FontId::proportional(13.0f);
    ecomp::paint::TextLayout marker;
    float marker_w = 0.0f;
    if (unsaved) {
        marker = ecomp::paint::layout_text(area.painter(), " \u2022", font);
        marker_w = marker->size().x + spacing;
    }
    // The marker's width comes off before the name is fitted, so a long name is shortened and the
    // unsaved mark stays in view.
    const float name_room = std::max(room - spacing - marker_w, 0.0f);
    const ecomp::paint::TextLayout full = ecomp::paint::layout_text(area.painter(), rig_name, font);
    const bool shortened = full->size().x > name_room;
    const ecomp::paint::TextLayout name =
        shortened ? ecomp::paint::fit_text(area.painter(), rig_name, font, name_room) : full;
    auto [rect, response] =
        area.allocate_exact_size({name->size().x + marker_w, name->size().y}, gui_core::Sense::hover());
    // The description gets the full rig name, even when the painted one is cut short.
    response.widget_info(a11y::title_rig_info(rig_name, unsaved));
    const Color32 color = area.visuals().text_color();
    ecomp::paint::draw_text_layout(area.painter(), rect.min, name, color);
    if (marker)
        ecomp::paint::draw_text_layout(area.painter(), {rect.min.x + name->size().x + spacing, rect.min.y}, marker,
                                       color);
    if (shortened) {
        std::string tip = unsaved ? "\u2022 " : "";
        tip.append(rig_name);
        response.on_hover_text(std::move(tip));
    }
    return clicked;
}

TitleBarResult title_bar(gui_core::Ui& root, const TitleBarInputs& in, const app::core::FrameView& view,
                         app::core::UiFlags& flags, app::core::ActionQueue& queue) {
    TitleBarResult result;
    const gui_core::Frame frame = gui_core::Frame::none()
                                      .with_fill(in.colors.background)
                                      .with_inner_margin({14.0f, 12.0f, 9.0f, 9.0f})
                                      .with_corner_radius(gui_core::CornerRadius::same(0));
    const auto shown =
        gui_core::TopBottomPanel::top(gui_core::Id::make("vorlek-window-titlebar"))
            .exact_height(kTitleBarHeight)
            .resizable(false)
            .show_separator_line(false)
            .frame(frame)
            .show_inside(root, [&](gui_core::Ui& bar) {
                bar.spacing_mut().interact_size.y = kRowHeight;
                if (in.window_buttons) {
                    // Registered before the row, so the logo, menus and buttons added later lie on
                    // top and receive their own presses.
                    const gui_core::Response drag = bar.interact(
                        bar.max_rect(), gui_core::Id::make("vorlek-titlebar-drag"), gui_core::Sense::click_and_drag());
                    if (drag.double_clicked()) {
                        const bool maximised = ecomp::window_chrome::window_state(bar.ctx()).maximized.value_or(false);
                        bar.ctx().send_viewport_cmd(gui_core::viewport_command::Maximized{!maximised});
                    } else if (drag.drag_started() && bar.input().pointer.primary_down()) {
                        // The toolkit's own drag ends before the window move begins. The test for
                        // the primary button keeps a drag with another button from moving the
                        // window.
                        bar.ctx().stop_dragging();
                        ecomp::window_chrome::drag_window(bar.ctx());
                    }
                }
                bar.horizontal([&](gui_core::Ui& row) { title_row(row, in, view, flags, queue, result); });
            });
    const Rect r = shown.response.rect;
    // Half a pixel up, a 1 px line covers exactly the last pixel row: with the bottom at 44 it
    // runs from 43 to 44.
    root.painter().line_segment({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, {1.0f, in.colors.border});
    return result;
}

}  // namespace kestova::ui::shell
