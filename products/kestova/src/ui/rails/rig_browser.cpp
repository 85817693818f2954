/*
 * Draws the Rigs tab: search field, category chips, save, import and export buttons, and the
 * scrolling list of rigs. rigs_tab runs them from top to bottom, and the order counts: the field
 * and the chips come before the lists are filtered, so typing or a click takes effect in the same
 * frame. The filter rules live in rig_sections; the code here draws its result. Search text and
 * category are changed in the UI flags, while loading, saving and deleting only push actions onto
 * the queue.
 */
#include "ui/rails/rig_browser.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ecomp/button.hpp"
#include "ecomp/fonts.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "ecomp/text_field.hpp"
#include "domain/factory_rigs.hpp"
#include "ecomp/tooltip.hpp"
#include "gui_core/containers.hpp"
#include "ui/a11y/labels.hpp"
#include "ui/rails/filters.hpp"
#include "ui/rails/focus_and_language.hpp"
#include "ui/theme/palette.hpp"

namespace kestova::ui::rails {

using gui_core::Color32;
using gui_core::Rect;

namespace {

// All first, then the categories in their own order, each under the domain's label.
constexpr std::size_t kChipCount = domain::ALL_RIG_CATEGORIES.size() + 1;

// Chip 0 is All and chip n is entry n - 1 of the category list, so a chip's position need not
// equal the value of its category.
std::uint8_t chip_category(std::size_t chip) {
    return chip == 0 ? app::core::kAllRigCategories : static_cast<std::uint8_t>(domain::ALL_RIG_CATEGORIES[chip - 1]);
}

std::string_view chip_label(std::size_t chip, bool zh) {
    if (chip == 0) return zh ? "全部" : "All";
    const domain::RigCategory category = domain::ALL_RIG_CATEGORIES[chip - 1];
    return zh ? domain::rig_category_chinese_label(category) : domain::rig_category_english_label(category);
}

// Chip, row and delete button sizes in points; the delete button is one point lower than a row, so
// it fits inside.
constexpr float kChipHeight = 19.0f;
constexpr float kChipSpacing = 3.0f;
constexpr float kRowHeight = 27.0f;
constexpr float kDeleteWidth = 22.0f;
constexpr float kDeleteHeight = 26.0f;

gui_core::FontId chip_font() { return gui_core::FontId::proportional(9.5f); }
gui_core::FontId header_font() { return {9.5f, gui_core::FontFamily::named(ecomp::fonts::kEmphasisFamily)}; }

// One chip; true when it was clicked.
bool category_chip(gui_core::Ui& ui, std::string_view label, float width, bool selected) {
    const ecomp::Theme theme = ecomp::theme::current(ui);
    auto [rect, response] = ui.allocate_exact_size({width, kChipHeight}, gui_core::Sense::click_sense());
    response.widget_info([&] {
        return gui_core::WidgetInfo::selected_labeled(gui_core::WidgetType::Button, ui.is_enabled(), selected,
                                                      std::string(label));
    });
    if (ui.is_rect_visible(rect)) {
        gui_core::Painter p = ui.painter_at(rect);
        const auto radius = gui_core::CornerRadius::same(9);
        Color32 text_color;
        if (selected) {
            p.rect(rect, radius, ecomp::paint::scale_linear(theme.accent, theme.dark ? 0.24f : 0.16f),
                   gui_core::stroke(1.0f, theme.accent));
            // On a dark theme the selected label is white; on a light one its colour is worked out
            // from the accent and the surface behind it.
            text_color = theme.dark ? gui_core::kWhite : theme::palette::readable_on(theme.accent, theme.surface);
        } else {
            p.rect(rect, radius, response.hovered() ? theme.subtle : theme.background,
                   gui_core::stroke(1.0f, ecomp::paint::scale_linear(theme.border, 0.75f)));
            text_color = theme.muted;
        }
        const auto text = ecomp::paint::layout_text(p, label, chip_font());
        const gui_core::Pos2 c = gui_core::center(rect);
        ecomp::paint::draw_text_layout(p, {c.x - text->size().x / 2, c.y - text->size().y / 2}, text, text_color);
        if (response.has_focus()) focus_outline(p, rect, 9, theme);
    }
    response.on_hover_cursor(gui_core::CursorIcon::PointingHand);
    // Read before the keys are consumed, so that a choice made from the keyboard is still
    // reported.
    const bool clicked = response.clicked();
    // The Space or Enter that chose the chip must not also reach the window's shortcuts.
    ecomp::paint::consume_activation_keys(ui, response);
    return clicked;
}

// The id comes from the caller and is built from the rig, not from the button's place in the list,
// so it stays with its rig when a search moves the rows.
void delete_button(gui_core::Ui& ui, gui_core::Id id, const app::core::RigEntry& entry, app::core::ActionQueue& queue) {
    const ecomp::Theme theme = ecomp::theme::current(ui);
    // This space lies beside the row's own click area and does not overlap it, so a click on the
    // bin does not also load the rig.
    const Rect rect = ui.allocate_space({kDeleteWidth, kDeleteHeight});
    gui_core::Response response = ui.interact(rect, id, gui_core::Sense::click_sense());
    response.widget_info(a11y::delete_rig_button_info(entry.name));
    if (ui.is_rect_visible(rect)) {
        gui_core::Painter p = ui.painter_at(rect);
        const bool hot = response.hovered();
        if (hot) p.rect_filled(rect, gui_core::CornerRadius::same(5), ecomp::paint::scale_linear(theme.danger, 0.18f));
        ecomp::icons::paint_icon(ecomp::icons::trash, p, gui_core::shrink(rect, 5.0f),
                                 hot ? theme.danger : theme.muted);
        if (response.has_focus()) focus_outline(p, rect, 5, theme);
    }
    response.on_hover_cursor(gui_core::CursorIcon::PointingHand);
    ecomp::tooltip::text_tooltip(response, "Delete rig");
    if (response.clicked()) {
        // The application asks for confirmation before anything is deleted.
        queue.push(app::core::Action::RequestDeleteRig{entry.name});
        ecomp::paint::consume_activation_keys(ui, response);
    }
}

// Bank and name must both match, since a user rig may share its name with a factory one. When the
// view gives no bank, no row counts as loaded.
bool is_loaded(const app::core::RigEntry& entry, const app::core::FrameView& view) {
    const auto bank = view.rig_bank();
    return bank && *bank == entry.bank && entry.name == view.rig_name;
}

void small_note(gui_core::Ui& ui, std::string text, Color32 color) {
    ui.label_with(std::move(text), gui_core::FontId::proportional(11.0f), color, true);
}

// Draws what rig_sections decided, user rigs above factory rigs. A hidden user section leaves
// neither a header nor a gap.
void rig_lists(gui_core::Ui& ui, const RigSections& sections, std::string_view search, const app::core::FrameView& view,
               app::core::ActionQueue& queue, bool zh) {
    const Color32 muted = ecomp::theme::current(ui).muted;
    // Taken once and handed to the rows of both sections as the root of their ids.
    const gui_core::Id list_id = ui.id();
    if (sections.user_section == UserSection::Rows) {
        // The number counts the rows left after the search, not the saved rigs in total.
        section_header(ui, (zh ? "我的音色 (" : "YOURS (") + std::to_string(sections.user.size()) + ")", muted);
        for (const app::core::RigEntry* e : sections.user) rig_row(ui, list_id, *e, view, queue);
        ui.add_space(8.0f);
    } else if (sections.user_section == UserSection::NoneYet) {
        section_header(ui, zh ? "我的音色" : "YOURS", muted);
        small_note(ui, zh ? "暂无保存" : "none yet", muted);
        ui.add_space(8.0f);
    }
    // When only user rigs match, the factory part shows nothing at all: no_match is false then,
    // and a note would contradict the rows above.
    if (!sections.factory.empty()) {
        section_header(ui, (zh ? "原厂音色 (" : "FACTORY (") + std::to_string(sections.factory.size()) + ")", muted);
        for (const app::core::RigEntry* e : sections.factory) rig_row(ui, list_id, *e, view, queue);
    } else if (sections.no_match) {
        // Quotes the text that was really compared: a search for " lead " is shown as “lead”.
        const std::string needle(trimmed_search(search));
        small_note(ui, zh ? "未找到匹配“" + needle + "”的音色" : "No rig matches “" + needle + "”", muted);
    }
}

}  // namespace

// Lays the chips out in rows by hand. The widths are measured first, because where a row breaks
// depends on the chips that follow.
void rig_filter(gui_core::Ui& ui, std::uint8_t& category) {
    const bool zh = chinese_active(ui.ctx());
    std::array<float, kChipCount> widths{};
    // Six points of padding on each side of the label, and at least 28 in total: a 30-point label
    // gives 42, a 10-point one 28.
    for (std::size_t i = 0; i < kChipCount; ++i)
        widths[i] = std::max(ecomp::paint::text_width(ui.painter(), chip_label(i, zh), chip_font()) + 12.0f, 28.0f);
    const float room = std::max(ui.available_width(), 0.0f);
    // The chips are drawn and clicked against the filter as it was at the start, so a click
    // halfway through cannot change what later chips compare with. The highlight therefore moves
    // on the next frame, while the list below already uses the new category.
    const std::uint8_t before = category;
    std::size_t next = 0;
    // Rows of as many chips as fit; a chip wider than the rail still gets a row of its own.
    while (next < kChipCount) {
        // The row starts with one chip whatever its width, so each pass moves forward and the loop
        // ends even when room is 0.
        std::size_t end = next + 1;
        // With 216 points of room, chips of 60, 70 and 80 use 60 + 3 + 70 + 3 + 80 = 216 and share
        // a row; one more starts the next.
        float used = widths[next];
        while (end < kChipCount && used + kChipSpacing + widths[end] <= room) used += kChipSpacing + widths[end++];
        if (next > 0) ui.add_space(kChipSpacing);
        ui.allocate_ui_with_layout({room, kChipHeight}, gui_core::Layout::left_to_right(gui_core::Align::Center),
                                   [&](gui_core::Ui& row) {
                                       // Must stay equal to the spacing counted in the fitting
                                       // loop above, or a full row would run past the rail's edge.
                                       row.spacing_mut().item_spacing = {kChipSpacing, kChipSpacing};
                                       for (std::size_t i = next; i < end; ++i) {
                                           const std::uint8_t chip = chip_category(i);
                                           if (category_chip(row, chip_label(i, zh), widths[i], before == chip))
                                               category = category_after_click(before, chip);
                                       }
                                   });
        // The next row begins at the first chip that did not fit.
        next = end;
    }
}

// One row of commands on the rig that is playing and on the user's bank. Each click only pushes an
// action.
void rig_bank_buttons(gui_core::Ui& ui, app::core::ActionQueue& queue) {
    const bool zh = chinese_active(ui.ctx());
    // The row takes its height from the metrics of the button size used for Save, so the two
    // change together with the theme.
    const float height = ecomp::button_metrics(ecomp::SizeClass::Compact, ecomp::theme::current(ui)).height;
    ui.allocate_ui_with_layout(
        {ui.available_width(), height}, gui_core::Layout::left_to_right(gui_core::Align::Center),
        [&](gui_core::Ui& row) {
            row.spacing_mut().item_spacing = {4.0f, 4.0f};
            gui_core::Response save = ecomp::Button(zh ? "保存" : "Save")
                                          .kind(ecomp::ButtonKind::Ghost)
                                          .size(ecomp::SizeClass::Compact)
                                          .leading_icon(ecomp::icons::save)
                                          .show(row);
            ecomp::tooltip::widget_tooltip(
                save, zh ? "将当前吉他音色保存到共享音色库" : "Save current guitar rig to shared preset bank");
            if (save.clicked()) queue.push(app::core::Action::OpenSaveRigDialog{});

            // An icon button's tooltip is also its accessible label.
            const gui_core::Response import =
                ecomp::IconButton(ecomp::icons::file_import, zh ? "导入 .kspreset.json 音色预设到共享音色库"
                                                                : "Import a .kspreset.json file into your shared bank")
                    .kind(ecomp::ButtonKind::Ghost)
                    .size(1)
                    .show(row);
            if (import.clicked()) queue.push(app::core::Action::ImportRig{});

            const gui_core::Response export_ =
                ecomp::IconButton(ecomp::icons::file_export, zh ? "将当前吉他音色导出为 .kspreset.json 文件"
                                                                : "Export current rig to a .kspreset.json file")
                    .kind(ecomp::ButtonKind::Ghost)
                    .size(1)
                    .show(row);
            if (export_.clicked()) queue.push(app::core::Action::ExportRig{});
        });
}

// Brings its own gaps, 2 points above and 3 below, because the list it is used in sets the item
// spacing to zero.
void section_header(gui_core::Ui& ui, std::string_view text, Color32 color) {
    ui.add_space(2.0f);
    ui.label_with(text, header_font(), color, false);
    ui.add_space(3.0f);
}

// One rig: a wide click area that loads it and, for user rigs only, a delete button to its right.
// The row and the button get separate ids, so focus and hover do not mix.
void rig_row(gui_core::Ui& ui, gui_core::Id list_id, const app::core::RigEntry& entry, const app::core::FrameView& view,
             app::core::ActionQueue& queue) {
    const ecomp::Theme theme = ecomp::theme::current(ui);
    const bool user = entry.bank == domain::RigBank::User;
    const bool loaded = is_loaded(entry, view);
    const auto bank = static_cast<std::uint64_t>(entry.bank);
    // The bank is part of the id because a user rig and a factory rig of the same name can be
    // listed together; without it their rows would clash.
    const gui_core::Id row_id = list_id.with("voice-row").with(bank).with(entry.name);
    const gui_core::Id delete_id = list_id.with("voice-delete").with(bank).with(entry.name);
    // The 24 is the delete button's 22 points plus the 2-point spacing set below: 216 leaves 192
    // for the name. Factory rows have no button and use the full width.
    const float width = std::max(ui.available_width() - (user ? 24.0f : 0.0f), 60.0f);

    ui.allocate_ui_with_layout(
        {ui.available_width(), kRowHeight}, gui_core::Layout::left_to_right(gui_core::Align::Center),
        [&](gui_core::Ui& row) {
            row.spacing_mut().item_spacing = {2.0f, 2.0f};
            const Rect rect = row.allocate_space({width, kRowHeight});
            gui_core::Response response = row.interact(rect, row_id, gui_core::Sense::click_sense());
            response.widget_info(a11y::rig_row_info(entry.name, loaded));
            if (row.is_rect_visible(rect)) {
                gui_core::Painter p = row.painter_at(rect);
                const auto radius = gui_core::CornerRadius::same(6);
                // The loaded rig's fill wins over the hover fill, so pointing at it does not hide
                // which rig is loaded.
                if (loaded) p.rect_filled(rect, radius, theme.accent_surface);
                else if (response.hovered())
                    p.rect_filled(rect, radius, ecomp::paint::scale_linear(theme.subtle, 0.75f));
                // The text starts 10 points in and keeps 8 free on the right: a 192-point row has
                // 174 for the name. The tooltip below carries the full name for when it is cut.
                const auto name = ecomp::paint::fit_text(p, entry.name, gui_core::FontId::proportional(11.8f),
                                                         std::max(width - 18.0f, 24.0f));
                ecomp::paint::draw_text_layout(p, {rect.min.x + 10.0f, gui_core::center(rect).y - name->size().y / 2},
                                               name, loaded ? theme.accent_strong : theme.text);
                if (response.has_focus()) focus_outline(p, rect, 6, theme);
            }
            response.on_hover_cursor(gui_core::CursorIcon::PointingHand);
            ecomp::tooltip::text_tooltip(response, entry.name);
            if (response.clicked()) {
                // The loaded rig is already what plays: loading it again would only drop its edits.
                if (!loaded) queue.push(app::core::Action::LoadRig{entry.name, entry.bank});
                // Done for the loaded rig as well: its click loads nothing, but the key must still
                // stop here.
                ecomp::paint::consume_activation_keys(row, response);
            }
            if (user) delete_button(row, delete_id, entry, queue);
        });
    // The list's item spacing is zero, so this is the whole gap: one row every 27 + 2 = 29 points.
    ui.add_space(2.0f);
}

// Draws the tab from the search field down and leaves the height that remains to the list. Only
// the list scrolls, so the field, chips and buttons stay in reach.
void rigs_tab(gui_core::Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags,
              app::core::ActionQueue& queue) {
    const bool zh = chinese_active(ui.ctx());
    const std::string_view find = zh ? "搜索吉他音色" : "Find a guitar rig";
    // The field edits the flag's own text, which is why the filter further down sees a typed
    // letter at once.
    ecomp::TextField field(gui_core::Id::make("ks-rig-search"), flags.rig_search);
    field.hint(find).label(find).icon(ecomp::icons::search).size(ecomp::SizeClass::ByDensity);
    field.char_limit(app::core::kMaxRigSearchChars);
    // At least 64 points wide in a narrow rail; with a negative available width the field keeps
    // its own default.
    if (ui.available_width() >= 0.0f) field.width(std::max(ui.available_width(), 64.0f));
    const gui_core::Response search = field.show(ui);
    // While the user types, the window's keyboard shortcuts stay off (Space is a letter here).
    if (search.has_focus()) flags.text_field_focused = true;

    ui.add_space(6.0f);
    // Must run before rig_sections, which reads the category that a chip click may have just
    // changed.
    rig_filter(ui, flags.rig_category);
    ui.add_space(6.0f);
    rig_bank_buttons(ui, queue);
    ui.add_space(6.0f);

    // Refilled every frame; its lists keep their storage so an unchanged list costs no allocation.
    thread_local RigSections sections;
    rig_sections(view.rig_list, flags.rig_search, flags.rig_category, sections);
    // Takes the height left under the buttons, but no less than 120 points, so in a very low
    // window some rows can still be seen.
    gui_core::ScrollArea::vertical()
        .id_salt("voices-rail-scroll")
        .max_height(std::max(ui.available_height(), 120.0f))
        .auto_shrink(false, true)
        .show(ui, [&](gui_core::Ui& list) {
            // Headers, rows and notes set their own gaps, so the default spacing would only add to
            // them.
            list.spacing_mut().item_spacing = {0.0f, 0.0f};
            rig_lists(list, sections, flags.rig_search, view, queue, zh);
        });
    // The lists point into this frame's view: keep none of it past the frame.
    sections.user.clear();
    // clear drops the pointers but keeps the vectors' capacity for the next frame. The section
    // state and no_match can stay, since rig_sections sets both again before they are read.
    sections.factory.clear();
}

}  // namespace kestova::ui::rails
