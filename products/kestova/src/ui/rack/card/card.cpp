/*
 * Draws one rack module as a card: a header row and, when expanded, the module's screen and its
 * controls. show gathers what the pass shares into a Card, runs the expand and hover transitions,
 * and draws the parts inside a frame. Clicks do not change the module here; they are pushed to the
 * action queue, while the drag handle and the expand click go back to the caller in the result.
 * The hover state is kept in the context under the card's id and read one pass later, because the
 * card's rectangle is known only after it is drawn.
 */
#include "ui/rack/card/card.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "ecomp/animation.hpp"
#include "ecomp/button.hpp"
#include "ecomp/fonts.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/rules.hpp"
#include "ecomp/segmented_control.hpp"
#include "ecomp/stomp_switch.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"
#include "gui_core/containers.hpp"
#include "ui/a11y/labels.hpp"
#include "ui/rack/language.hpp"
#include "ui/screens/screens.hpp"
#include "ui/theme/palette.hpp"
#include "ui/widgets/choice.hpp"
#include "ui/widgets/fader.hpp"
#include "ui/widgets/toggle_switch.hpp"
#include "ui/widgets/value_controls.hpp"

namespace kestova::ui::rack::card {

using domain::ModuleKind;
using ecomp::Theme;
using ecomp::paint::mix;
using ecomp::paint::scale_linear;
using gui_core::Align;
using gui_core::Color32;
using gui_core::CornerRadius;
using gui_core::FontFamily;
using gui_core::FontId;
using gui_core::Layout;
using gui_core::Rect;
using gui_core::Response;
using gui_core::Sense;
using gui_core::Ui;

namespace {

// body lays the cells out with this width and gap and cells_per_row divides by them; the two agree
// on how many fit only while both use these constants.
constexpr float kCellWidth = 72.0f;
constexpr float kCellHeight = 74.0f;
constexpr float kCellGap = 4.0f;
// From this width on the screen stands beside the controls; below it, above them.
constexpr float kWideCardWidth = 440.0f;

constexpr ecomp::icons::IconId kChevronUp = ecomp::icons::chevron_up;
constexpr ecomp::icons::IconId kChevronDown = ecomp::icons::chevron_down;
constexpr ecomp::icons::IconId kLoadIrIcon = ecomp::icons::folder_open;
constexpr ecomp::icons::IconId kRemoveIcon = ecomp::icons::close;
constexpr ecomp::icons::IconId kResetIcon = ecomp::icons::undo;

std::uint64_t kind_number(ModuleKind k) { return static_cast<std::uint64_t>(k); }

FontId strong(float size) { return {size, FontFamily::named(ecomp::fonts::kEmphasisFamily)}; }

// Everything one card pass shares.
struct Card {
    // The references make a Card valid just for the pass: the input, the settings and the queue
    // must outlive it.
    const CardInput& in;
    const domain::ModuleDescriptor& d;
    const domain::ModuleSettings& settings;
    app::core::ActionQueue& queue;
    Theme theme;
    Color32 colour;
    bool zh = false;
    bool enabled() const { return settings.enabled; }
};

// The subtitle, written over `out` (kept from frame to frame, so that it keeps its storage).
std::string_view subtitle_text(const Card& c, std::string& out) {
    out.clear();
    // A custom impulse response takes precedence over the bypass note, so a bypassed cabinet with
    // one loaded shows its file name and not "Bypassed". A module that is on returns the
    // description directly and leaves `out` empty. The result points into `out` or the descriptor,
    // so it holds until `out` is next written.
    if (c.in.kind == ModuleKind::Cab && c.in.custom_ir)
        out.append("IR: ").append(*c.in.custom_ir).append(".wav \u00B7 ");
    else if (!c.enabled()) out.append(tr(c.zh, "Bypassed", "已旁通")).append(" \u00B7 ");
    else return c.d.description;
    out.append(c.d.description);
    return out;
}

// Name, subtitle and chevron inside the title block's rectangle.
void title_block(Ui& ui, const Card& c, Rect block) {
    if (!ui.is_rect_visible(block)) return;
    gui_core::Painter& p = ui.painter();
    const float left = block.min.x + 6.0f;
    const float right = block.max.x - 6.0f;
    const float cy = gui_core::center(block).y;
    const Rect chevron{{right - 15.0f, cy - 7.5f}, {right, cy + 7.5f}};
    ecomp::icons::paint_icon(c.in.expanded ? kChevronUp : kChevronDown, p, gui_core::shrink(chevron, 1.0f),
                             c.theme.muted);
    const float text_right = chevron.min.x - 6.0f;
    // The name is fitted first and may take the whole width up to the chevron; the floor of 8
    // keeps the width positive when the block is very narrow.
    const auto name = ecomp::paint::fit_text(p, c.d.display_name, strong(13.0f), std::max(text_right - left, 8.0f));
    ecomp::paint::draw_text_layout(p, {left, cy - name->size().y / 2}, name, c.theme.text);
    const float sub_left = left + name->size().x + 6.0f;
    // The subtitle gets what the name leaves, and is dropped when that is 12 points or less.
    if (text_right - sub_left > 12.0f) {
        // One string per thread serves the cards in turn. This works because the text is laid out
        // before the next card overwrites it.
        thread_local std::string subtitle;
        const auto sub =
            ecomp::paint::fit_text(p, subtitle_text(c, subtitle), FontId::proportional(11.0f), text_right - sub_left);
        ecomp::paint::draw_text_layout(p, {sub_left, cy - sub->size().y / 2}, sub, c.theme.muted);
    }
}

// Two texts with a space between, for labels read within the frame: on the stack when they fit.
class JoinedText {
public:
    JoinedText(std::string_view a, std::string_view b) {
        // The limit counts both texts and the space, with no terminator: 95 bytes in total plus
        // the space fill the buffer exactly at 96, and one more goes to the heap string.
        if (a.size() + 1 + b.size() > sizeof buffer_) {
            spill_.append(a).append(" ").append(b);
            view_ = spill_;
            return;
        }
        a.copy(buffer_, a.size());
        buffer_[a.size()] = ' ';
        b.copy(buffer_ + a.size() + 1, b.size());
        view_ = std::string_view(buffer_, a.size() + 1 + b.size());
    }
    // view_ points into the object's own storage, so a copy would carry a view into the object it
    // was copied from.
    JoinedText(const JoinedText&) = delete;
    JoinedText& operator=(const JoinedText&) = delete;
    std::string_view view() const { return view_; }

private:
    char buffer_[96];
    std::string spill_;
    std::string_view view_;
};

// The reset and remove buttons: a 20 x 22 icon target with a tinted hover fill. Described by
// `info`, with "<action> <name> <hover_tail>" as its hover text; both are made only when they are
// read.
bool header_icon_button(Ui& ui, gui_core::Id id, ecomp::icons::IconId icon, Color32 hover_tone, Color32 idle,
                        const a11y::InfoBuilder& info, std::string_view action, std::string_view name,
                        std::string_view hover_tail) {
    // The space is reserved with hover sense alone, and the click is taken under the id the caller
    // passes, which comes from the card and not from the button's position in the row.
    auto [rect, unused] = ui.allocate_exact_size({20.0f, 22.0f}, Sense::hover());
    (void)unused;
    Response r = ui.interact(rect, id, Sense::click_sense());
    r.widget_info(info);
    if (ui.is_rect_visible(rect)) {
        gui_core::Painter& p = ui.painter();
        if (r.hovered()) p.rect_filled(rect, CornerRadius::same(5), scale_linear(hover_tone, 0.18f));
        ecomp::icons::paint_icon(icon, p, gui_core::shrink(rect, 4.5f), r.hovered() ? hover_tone : idle);
    }
    r.on_hover_cursor(gui_core::CursorIcon::PointingHand);
    if (r.should_show_hover_ui()) {
        // Joined in two steps, "Reset" with the name and then with the tail. The first result
        // needs a name of its own because the second reads from its storage; the second lives
        // until the tooltip call ends.
        const JoinedText label(action, name);
        ecomp::tooltip::text_tooltip(r, JoinedText(label.view(), hover_tail).view());
    }
    const bool clicked = r.clicked();
    // The Space or Enter that pressed it must not reach the window's bypass shortcut too.
    if (clicked) ecomp::paint::consume_activation_keys(ui, r);
    return clicked;
}

// Carries what the caller of header has to act on: the handle's response for dragging, and whether
// the title was clicked.
struct HeaderResult {
    Response handle;
    bool expand_toggled = false;
};

// Lays the row out from left to right: handle, switch, title, the cabinet's button if there is
// one, reset and remove. The title takes a computed width so that the buttons after it keep their
// room.
HeaderResult header(Ui& ui, Card& c, gui_core::Id card_id) {
    HeaderResult out;
    const ModuleKind kind = c.in.kind;
    const std::string_view name = c.d.display_name;
    ui.allocate_ui_with_layout({ui.available_width(), 24.0f}, Layout::left_to_right(Align::Center), [&](Ui& row) {
        row.spacing_mut().item_spacing.x = 6.0f;

        // Drag handle.
        auto [handle_rect, unused] = row.allocate_exact_size({12.0f, 24.0f}, Sense::hover());
        (void)unused;
        Response handle = row.interact(handle_rect, card_id.with("handle"), Sense::click_and_drag());
        // The label is copied into a string, as the JoinedText it is read from is gone at the end
        // of the expression.
        handle.widget_info([&] {
            return gui_core::WidgetInfo::labeled(gui_core::WidgetType::Button, row.is_enabled(),
                                                 std::string(JoinedText("Reorder", name).view()));
        });
        if (row.is_rect_visible(handle_rect)) {
            // Dragging counts as well as hovering, since the pointer can leave the narrow handle
            // while a drag goes on.
            const bool live = handle.hovered() || handle.dragged();
            ecomp::paint::grip_dots(row.painter(), handle_rect,
                                    live ? c.theme.text : scale_linear(c.theme.muted, 0.7f));
        }
        if (handle.dragged()) row.ctx().set_cursor_icon(gui_core::CursorIcon::Grabbing);
        else if (handle.hovered()) row.ctx().set_cursor_icon(gui_core::CursorIcon::Grab);
        ecomp::tooltip::text_tooltip(handle, "Drag to reorder effect in guitar signal chain");
        out.handle = handle;

        // Stomp switch.
        const JoinedText power(name, "power");
        // This id is built from the module kind alone and does not include the card's id, so two
        // cards of the same kind in one context would share it.
        const Response stomp =
            ecomp::StompSwitch(gui_core::Id::make("ecomp-stomp-switch").with("ks-stomp").with(kind_number(kind)),
                               power.view())
                .color(c.colour)
                .size(34.0f, 22.0f)
                .led_size(16.0f, 4.4f)
                .corner_radius(5)
                .pulse_period(2.2f)
                .lit(c.enabled())
                .pulse(c.in.live)
                .pulse_allowed(true)
                .show(row);
        if (stomp.clicked()) {
            // Sends the wanted state instead of a toggle: the opposite of what this pass has
            // drawn. The module is also selected, so that using the switch moves the selection to
            // it.
            c.queue.push(app::core::Action::SetModuleEnabled{!c.enabled(), kind});
            c.queue.push(app::core::Action::SelectModule{kind});
        }

        // Title block.
        const float reserved = kind == ModuleKind::Cab ? 142.0f : 46.0f;
        // 46 is room for the two 20 wide icon buttons and the 6 between them; the further 6 is the
        // gap after the title. The cabinet reserves 96 more for its own button. With 300 available
        // the title gets 248, or 152 on the cabinet. It keeps at least 70 even when the row then
        // runs over.
        const float width = std::max(row.available_width() - reserved - 6.0f, 70.0f);
        auto [block, unused2] = row.allocate_exact_size({width, 24.0f}, Sense::hover());
        (void)unused2;
        Response title = row.interact(block, card_id.with("title"), Sense::click_sense());
        title.widget_info(a11y::card_expand_info(name, c.in.expanded));
        // The hover fill is painted before title_block, so that the name and the subtitle lie on
        // top of it.
        if (title.hovered()) {
            row.ctx().set_cursor_icon(gui_core::CursorIcon::PointingHand);
            if (row.is_rect_visible(block))
                row.painter().rect_filled(block, CornerRadius::same(6), scale_linear(c.theme.subtle, 0.55f));
        }
        title_block(row, c, block);
        // A title click both selects the module and reports the toggle. The expanded state belongs
        // to the caller, so nothing opens or closes within this pass.
        if (title.clicked()) {
            c.queue.push(app::core::Action::SelectModule{kind});
            out.expand_toggled = true;
            ecomp::paint::consume_activation_keys(row, title);
        }

        // The cabinet's impulse-response button.
        if (kind == ModuleKind::Cab) {
            // A loaded response changes only the label; the button stays active, so another file
            // can be chosen.
            const std::string_view label =
                c.in.custom_ir ? std::string_view("WAV IR \u2713") : tr(c.zh, "Load IR\u2026", "加载 IR\u2026");
            Response ir = ecomp::Button(label)
                              .kind(ecomp::ButtonKind::Ghost)
                              .size(ecomp::SizeClass::Compact)
                              .leading_icon(kLoadIrIcon)
                              .show(row);
            ecomp::tooltip::text_tooltip(ir, tr(c.zh, "Load a custom guitar cabinet impulse response (.wav)",
                                                "加载自定义吉他箱体脉冲响应文件 (.wav)"));
            if (ir.clicked()) c.queue.push(app::core::Action::LoadCabinetIr{});
        }

        if (header_icon_button(row, card_id.with("reset"), kResetIcon, c.colour, scale_linear(c.theme.muted, 0.75f),
                               a11y::reset_module_button_info(name), "Reset", name, "controls to defaults"))
            c.queue.push(app::core::Action::ResetModule{kind});
        if (header_icon_button(row, card_id.with("remove"), kRemoveIcon, c.theme.danger,
                               scale_linear(c.theme.muted, 0.8f), a11y::remove_module_button_info(name), "Remove", name,
                               "from chain"))
            c.queue.push(app::core::Action::RemoveModule{kind});
    });
    return out;
}

// One option chip of a long selector; true when a chip that was not selected was clicked.
bool option_chip(Ui& ui, const Card& c, gui_core::Id id, std::string_view label, bool selected) {
    // Characters and not bytes: a Chinese character takes three bytes in UTF-8 and would make the
    // chip far too wide.
    const std::size_t characters = gui_core::utf8_char_count(label);
    auto [rect, unused] = ui.allocate_exact_size({option_chip_width(characters), 20.0f}, Sense::hover());
    (void)unused;
    // In a disabled row the chip senses hover alone, so it cannot report a click.
    Response r = ui.interact(rect, id, ui.is_enabled() ? Sense::click_sense() : Sense::hover());
    r.widget_info(a11y::choice_control_info(label, ui.is_enabled(), selected));
    // Read from the ui and not from the Card, because themed_body puts the module's colour in as
    // the accent through the scoped theme; c.theme does not have it.
    const Theme& t = ecomp::theme::current(ui);
    const Color32 a = c.enabled() ? t.accent : t.muted;
    if (ui.is_rect_visible(rect)) {
        Color32 fill = t.background, edge = scale_linear(t.border, 0.85f), ink = scale_linear(t.text, 0.84f);
        // Selection is tested before hover, so pointing at the selected chip does not change its
        // look.
        if (selected) {
            fill = scale_linear(a, t.dark ? 0.24f : 0.16f);
            edge = scale_linear(a, 0.92f);
            ink = t.dark ? gui_core::kWhite : theme::palette::readable_on(a, fill);
        } else if (r.hovered()) {
            fill = t.subtle;
            edge = scale_linear(a, 0.48f);
        }
        gui_core::Painter& p = ui.painter();
        p.rect_filled(rect, CornerRadius::same(5), fill);
        p.rect_stroke(rect, CornerRadius::same(5), gui_core::stroke(1.0f, edge));
        // The text is laid out 8 points narrower than the chip, which leaves 4 on either side once
        // it is centred.
        auto text = p.layout(std::string(label), FontId::proportional(10.0f), ink, rect.max.x - rect.min.x - 8.0f);
        p.galley(gui_core::anchor_rect(gui_core::Align2::CenterCenter, gui_core::center(rect), text->size()).min, text,
                 ink);
    }
    if (r.hovered() && c.enabled()) ui.ctx().set_cursor_icon(gui_core::CursorIcon::PointingHand);
    const bool clicked = r.clicked();
    if (clicked) ecomp::paint::consume_activation_keys(ui, r);
    // A click on the selected chip still uses up its keys above but returns false, so the same
    // value is not queued again.
    return clicked && !selected;
}

// Draws a choice control over the full width: up to four options as one segmented control, more as
// wrapped chips. Either way the option's index is sent as the parameter's value.
void selector(Ui& ui, const Card& c, std::size_t index, const domain::ControlDescriptor& d, float value) {
    const std::size_t n = d.choice_count();
    // Also keeps n - 1 below from wrapping around, as n is unsigned.
    if (n == 0) return;
    // NaN or infinity selects the first option. The clamp comes before the use as an index: with 5
    // choices a stored 7 selects option 4, and -1 selects 0.
    const float rounded = std::isfinite(value) ? std::round(value) : 0.0f;
    std::size_t selection = static_cast<std::size_t>(std::clamp(rounded, 0.0f, static_cast<float>(n - 1)));
    const ModuleKind kind = c.in.kind;
    // The limit must match the size of the segments array below, which is filled without a further
    // check.
    if (n <= 4) {
        ui.horizontal([&](Ui& row) {
            if (!c.enabled()) row.disable();
            // At most four segments here, so they stay on the stack.
            std::array<ecomp::Segment, 4> segments{};
            for (std::size_t k = 0; k < n; ++k) segments[k] = {d.choices[k]};
            // Kept for comparison, so that an action is sent only when the index has really moved.
            const std::size_t before = selection;
            const Response r = widgets::choice(row, d, kind, index, selection, std::span(segments.data(), n));
            if (r.changed() && selection != before)
                c.queue.push(app::core::Action::SetParameter{kind, index, static_cast<float>(selection)});
        });
        return;
    }
    ui.vertical([&](Ui& col) {
        if (!c.enabled()) col.disable();
        col.spacing_mut().item_spacing.y = 3.0f;
        const Theme& t = ecomp::theme::current(col);
        col.label_with(d.label, FontId::proportional(10.0f), t.muted, false);
        // The chips wrap onto as many rows as the width needs, 3 points apart both ways.
        const gui_core::Id base = gui_core::Id::make("ks-option-chip").with(kind_number(kind)).with(index);
        const float width = col.available_width();
        std::size_t i = 0;
        while (i < n) {
            // The first chip is taken without a width test, so a row has at least one and the loop
            // moves on even where a single chip is too wide.
            std::size_t end = i + 1;
            float used = option_chip_width(gui_core::utf8_char_count(d.choices[i]));
            while (end < n) {
                const float next = option_chip_width(gui_core::utf8_char_count(d.choices[end]));
                // At a width of 200, chips of 60 and 48 use 111 with their gap. A third of 90
                // would bring that to 204, so it starts the next row.
                if (used + 3.0f + next > width) break;
                used += 3.0f + next;
                ++end;
            }
            col.allocate_ui_with_layout({width, 20.0f}, Layout::left_to_right(Align::Center), [&](Ui& row) {
                row.spacing_mut().item_spacing.x = 3.0f;
                for (std::size_t j = i; j < end; ++j)
                    if (option_chip(row, c, base.with(j), d.choices[j], j == selection))
                        c.queue.push(app::core::Action::SetParameter{kind, index, static_cast<float>(j)});
            });
            i = end;
        }
    });
}

// Sorts the controls into small cells and wide selectors, then draws the cells in rows and the
// selectors beneath them. The lists hold indices into the descriptor's controls, and the same
// index picks the value in the settings, so both must keep one order.
void body(Ui& ui, const Card& c) {
    const bool on = c.enabled();
    // A module has at most MAX_MODULE_CONTROLS controls, so the two lists stay on the stack.
    std::array<std::size_t, domain::MAX_MODULE_CONTROLS> cell_list{}, selector_list{};
    std::size_t cell_count = 0, selector_count = 0;
    // Bounded by the list size as well, so a longer descriptor could not write past the arrays.
    for (std::size_t i = 0; i < std::min(c.d.controls.size(), cell_list.size()); ++i) {
        const auto& d = c.d.controls[i];
        // A choice of three or more options gets a selector. One of two fits in a cell, unless its
        // style asks for the selector.
        const bool is_selector = d.is_choice() && (d.choice_count() > 2 || d.style == domain::ControlStyle::Selector);
        if (is_selector) selector_list[selector_count++] = i;
        else cell_list[cell_count++] = i;
    }
    const std::span<const std::size_t> cells(cell_list.data(), cell_count),
        selectors(selector_list.data(), selector_count);
    const std::size_t per_row = cells_per_row(ui.available_width());
    ui.spacing_mut().item_spacing.y = kCellGap;
    // With 7 cells and 4 in a row, this makes rows starting at 0 and 4; the inner bound ends the
    // last one after three.
    for (std::size_t start = 0; start < cells.size(); start += per_row) {
        ui.allocate_ui_with_layout(
            {ui.available_width(), kCellHeight}, Layout::left_to_right(Align::Min), [&](Ui& row) {
                row.spacing_mut().item_spacing.x = kCellGap;
                for (std::size_t k = start; k < std::min(start + per_row, cells.size()); ++k) {
                    const std::size_t i = cells[k];
                    const auto& d = c.d.controls[i];
                    const float v = c.settings.values[i];
                    row.allocate_ui_with_layout(
                        {kCellWidth, kCellHeight}, Layout::top_down(Align::Center), [&](Ui& cell) {
                            cell.set_width(kCellWidth);
                            switch (widgets::classify(d)) {
                                case widgets::ControlWidget::Toggle:
                                    widgets::toggle_switch(cell, c.in.kind, i, d, v, on, c.queue);
                                    break;
                                case widgets::ControlWidget::Fader:
                                    widgets::fader(cell, c.in.kind, i, d, v, on, c.queue);
                                    break;
                                case widgets::ControlWidget::Knob:
                                case widgets::ControlWidget::Choice:
                                    if (!d.is_choice()) widgets::knob_cell(cell, c.in.kind, i, d, v, on, c.queue);
                                    break;
                            }
                        });
                }
            });
    }
    // Drawn after the cells wherever they stand in the descriptor, so the order on screen can
    // differ from the control order.
    for (std::size_t i : selectors) {
        ui.add_space(kCellGap);
        selector(ui, c, i, c.d.controls[i], c.settings.values[i]);
    }
}

// The controls, in the module's colours while it is on.
void themed_body(Ui& ui, const Card& c) {
    // A bypassed module keeps the plain theme, so its controls do not show the module's colour.
    if (!c.enabled()) {
        body(ui, c);
        return;
    }
    Theme scoped = c.theme;
    // On a dark theme the module's colour is used as it is; on a light one it is first adapted to
    // the raised fill that lies behind the controls.
    scoped.accent = c.theme.dark ? c.colour : theme::palette::readable_on(c.colour, c.theme.raised);
    scoped.accent_strong = theme::palette::readable_on(c.colour, c.theme.surface);
    scoped.on_accent = scoped.accent_strong;
    ecomp::theme::with_scoped_theme(ui, scoped, [&](Ui& inner) { body(inner, c); });
}

// Draws the screen and the controls below the header. show calls it only for an expanded card, so
// the transition fades the area in, while collapsing removes it at once.
void expanded_area(Ui& ui, const Card& c, float eased) {
    ui.scope([&](Ui& area) {
        // The inner floor keeps the area readable from the first pass: at 0 the opacity is 0.45 +
        // 0.55 x 0.45, about 0.70, and it reaches 1 when the transition ends.
        area.multiply_opacity(0.45f + 0.55f * std::max(eased, 0.45f));
        // Dereferenced without a test, so an expanded card must come with its meters.
        const auto& meters = *c.in.meters;
        const bool reduced = c.theme.reduced_motion;
        // Narrow cards give the screen the full width and put the controls beneath it. At exactly
        // 440 the two already stand side by side.
        if (area.available_width() < kWideCardWidth) {
            screens::animated_screen(area, c.in.kind, c.settings, c.colour, meters, c.in.live, reduced, 82.0f);
            area.add_space(5.0f);
            themed_body(area, c);
            return;
        }
        area.horizontal_layout(Layout::left_to_right(Align::Min), [&](Ui& row) {
            row.spacing_mut().item_spacing.x = 12.0f;
            // The screen's column has a fixed width of 184, and the controls get the rest; body
            // therefore counts its cells from that rest and not from the card's width.
            row.allocate_ui_with_layout({184.0f, 84.0f}, Layout::top_down(Align::Min), [&](Ui& screen) {
                screen.set_width(184.0f);
                screens::animated_screen(screen, c.in.kind, c.settings, c.colour, meters, c.in.live, reduced, 84.0f);
            });
            row.vertical([&](Ui& col) {
                col.set_min_width(col.available_width());
                col.spacing_mut().item_spacing = {4.0f, 5.0f};
                themed_body(col, c);
            });
        });
    });
}

}  // namespace

// Estimates the width from the character count, without measuring the text. 5 characters give 43
// and are raised to 48, 10 give 72, and 16 give 106.8 and are cut to 102; the wrapping in selector
// and the chip itself must both use it.
float option_chip_width(std::size_t characters) {
    return std::clamp(static_cast<float>(characters) * 5.8f + 14.0f, 48.0f, 102.0f);
}

std::size_t cells_per_row(float available_width) {
    // An infinite or NaN width is treated as 0 and then raised to one cell, which keeps the
    // conversion to an integer below well defined.
    const float width = std::max(std::isfinite(available_width) ? available_width : 0.0f, kCellWidth);
    // n cells take n * 72 + (n - 1) * 4.
    return std::max<std::size_t>(1, static_cast<std::size_t>((width + kCellGap) / (kCellWidth + kCellGap)));
}

// Draws the card and returns its handle, its frame and the expand click. The settings pointer must
// be set, as it is dereferenced right away. The order matters: the hover flag is read before
// drawing and written after it.
CardResult show(Ui& ui, const CardInput& in, app::core::ActionQueue& queue) {
    const domain::ModuleDescriptor& d = domain::MODULE_CATALOGUE[in.kind];
    Card c{in,
           d,
           *in.settings,
           queue,
           ecomp::theme::current(ui),
           theme::palette::parse_hex(d.colour),
           chinese_active(ui.ctx())};
    const std::uint64_t k = kind_number(in.kind);
    // Both ids start from the surrounding ui's id and add the module kind, so a card keeps its
    // transitions when the chain is reordered within the same ui.
    const gui_core::Id expand_id = ui.id().with(gui_core::Id::make("ks-module-card").with(k)).with("expand");
    const gui_core::Id card_id = ui.id().with(gui_core::Id::make("ecomp-rack-card").with("ks-card").with(k));
    gui_core::Context& ctx = ui.ctx();

    using ecomp::animation::transition_toggle;
    const float eased =
        transition_toggle(c.theme, ctx, expand_id.value(), in.expanded, 0.16f, ecomp::Easing::EaseOutCubic);
    // This is the flag stored at the end of the previous pass, and false for a card that has not
    // been drawn before. The border's tint therefore follows the pointer one pass late.
    const bool hover_flag = ctx.data([&](gui_core::IdTypeMap& m) { return m.get_temp<bool>(card_id).value_or(false); });
    const float hover =
        transition_toggle(c.theme, ctx, card_id.with("hover").value(), hover_flag, 0.1f, ecomp::Easing::EaseOutCubic);

    float border_width = 1.0f;
    Color32 border = mix(c.theme.border, c.colour, 0.28f * hover);
    // Selection outranks the enabled state, which outranks hovering: the hover tint mixed above
    // shows on a card that is neither selected nor on.
    if (in.selected) {
        border_width = 1.5f;
        border = c.colour;
    } else if (c.enabled()) {
        border = scale_linear(c.colour, c.theme.dark ? 0.44f : 0.48f);
    }
    const gui_core::Frame frame = gui_core::Frame::none()
                                      .with_fill(in.expanded || c.enabled() ? c.theme.raised : c.theme.surface)
                                      .with_stroke(gui_core::stroke(border_width, border))
                                      .with_corner_radius(CornerRadius::same(10))
                                      .with_inner_margin(gui_core::Margin{11, 11, 8, 8});
    CardResult result;
    const auto shown = frame.show(ui, [&](Ui& inner) {
        inner.set_min_width(inner.available_width());
        const HeaderResult h = header(inner, c, card_id);
        result.handle = h.handle;
        result.expand_toggled = h.expand_toggled;
        // Tests the caller's state and not the toggle just reported, so the header's chevron and
        // the area below it agree within the pass.
        if (in.expanded) {
            inner.add_space(6.0f);
            expanded_area(inner, c, eased);
        }
    });
    result.frame = shown.response;
    const Rect rect = result.frame.rect;
    // Painted after the frame, because its rectangle is known only now, and so on top of it.
    // Bypassed cards have no rule.
    if (c.enabled() && ui.is_rect_visible(rect))
        ecomp::card::fading_rule_narrow(ui.painter(), rect, c.colour, in.selected ? 0.92f : 0.52f);
    const bool hovered_now = result.frame.contains_pointer();
    // Stored as temporary data under the card's id, for the read at the start of the next pass.
    ctx.data_mut([&](gui_core::IdTypeMap& m) { m.insert_temp<bool>(card_id, hovered_now); });
    return result;
}

}  // namespace kestova::ui::rack::card
