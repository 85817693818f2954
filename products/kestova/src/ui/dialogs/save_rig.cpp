/*
 * Builds the save dialog and decides what its Save button does. save_rig_dialog hands
 * save_rig_body to the shared shell; the body draws the rig summary, then the name field, then a
 * note and a Delete button where they apply. The typed draft in the UI flags ties these together:
 * the field edits it first, and the button, the Enter key and the factory note all read it
 * afterwards in the same frame. The name is trimmed before it is judged, compared or sent, so
 * blanks alone count as no name.
 */
#include "ui/dialogs/save_rig.hpp"

#include <algorithm>
#include <string>

#include "ecomp/button.hpp"
#include "ecomp/chip.hpp"
#include "ecomp/fonts.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/rows.hpp"
#include "ecomp/style.hpp"
#include "ecomp/text_field.hpp"
#include "ui/dialogs/shells.hpp"
#include "ui/widgets/section_frame.hpp"
#include "domain/number_text.hpp"

namespace kestova::ui::dialogs {

using app::core::Action;
using gui_core::Ui;

namespace {

// The code point starting at `i` and its length in bytes; a malformed byte reads as itself.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t i) {
    // The index must be inside the text and at the start of a code point. A continuation byte such
    // as 0x85 read alone would otherwise pass for white space.
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 110 means two bytes, 1110 three, 11110 four, and
    // anything else one.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 1;
    // A sequence cut off by the end of the text is read as one byte, which keeps the loop below
    // from reading past the end.
    if (i + n > s.size()) n = 1;
    if (n == 1) return {b, 1};
    // The mask keeps the lead byte's payload bits: 0x1f, 0x0f or 0x07 for two, three or four
    // bytes. For E3 80 80 the value goes 0x3, 0xC0, 0x3000, the ideographic space.
    char32_t cp = b & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    return {cp, n};
}

bool white_space(char32_t c) {
    // Zero-width characters such as U+200B are not in this set, so a name made of them is not
    // blank.
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Bytes outside A to Z pass unchanged, so UTF-8 sequences stay intact and the result does not
// depend on the locale.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Returns a view into the argument, so the caller's text must outlive it. Text made up of blanks
// gives an empty view.
std::string_view trim_blanks(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto [cp, n] = decode(text, begin);
        if (!white_space(cp)) break;
        begin += n;
    }
    std::size_t end = begin;
    // UTF-8 is decoded forwards, so the end is found by remembering where the last non-blank
    // stopped. In "  My Lead " begin is 2, the inner blank leaves end at 4, and the final d moves
    // it to 9, giving "My Lead".
    for (std::size_t i = begin; i < text.size();) {
        const auto [cp, n] = decode(text, i);
        i += n;
        if (!white_space(cp)) end = i;
    }
    return text.substr(begin, end - begin);
}

// The result points into the given span and is null for a blank name or no match.
const app::core::RigEntry* find_rig_by_name(std::span<const app::core::RigEntry> rigs, std::string_view typed) {
    const std::string_view name = trim_blanks(typed);
    if (name.empty()) return nullptr;
    for (const app::core::RigEntry& r : rigs) {
        // Equal sizes are also what makes the std::equal call below valid, since it reads as many
        // bytes from r.name as name holds.
        if (r.bank != domain::RigBank::Factory || r.name.size() != name.size()) continue;
        if (std::equal(name.begin(), name.end(), r.name.begin(), [](char a, char b) { return fold(a) == fold(b); }))
            return &r;
    }
    return nullptr;
}

SaveButton save_button(const SaveView& view, std::string_view typed, bool zh) {
    const std::string_view save_rig = zh ? "保存音色" : "Save rig";
    // A typed name wins over the source, so typing while a user rig is loaded saves under that
    // name instead of overwriting.
    if (!trim_blanks(typed).empty()) return {save_rig, true, SaveAction::SaveAs};
    if (view.source == 1) {
        const bool named = !view.rig_name.empty();
        return {zh ? "保存" : "Save", named, named ? SaveAction::SaveCurrent : SaveAction::None};
    }
    return {save_rig, false, SaveAction::None};
}

void rig_name_field(Ui& ui, const SaveView& view, app::core::UiFlags& flags, app::core::ActionQueue& queue) {
    const bool zh = chinese_active(ui.ctx());
    // Keeps 128 plus one item spacing free for the button, but gives the field at least 160. With
    // a spacing of 8, a width of 400 leaves 264, while 250 would leave 114 and so becomes 160.
    const float desired = std::max(ui.available_width() - 128.0f - ui.spacing().item_spacing.x, 160.0f);
    gui_core::Response field = ecomp::TextField(gui_core::Id::make("preset-name"), flags.rig_name_draft)
                                   .hint(zh ? "输入音色名称…" : "Name this rig…")
                                   .label(zh ? "音色名称" : "Rig name")
                                   .width(desired)
                                   .show(ui);
    // A one-shot request: clearing it stops the field from taking the focus back on later frames.
    if (flags.focus_name_field) {
        field.request_focus();
        flags.focus_name_field = false;
    }
    if (field.has_focus()) flags.text_field_focused = true;
    if (field.changed()) queue.push(Action::SetRigNameDraft{flags.rig_name_draft});
    // Taken after the field has run, because the view points into the draft that the field edits.
    const std::string_view trimmed = trim_blanks(flags.rig_name_draft);
    // Enter covers saving under a typed name. With a blank draft it does nothing, even when the
    // button offers to save the current rig.
    if (field.lost_focus() && ui.input().key_pressed(gui_core::Key::Enter) && !trimmed.empty())
        queue.push(Action::SaveRigAs{trimmed});

    const SaveButton b = save_button(view, flags.rig_name_draft, zh);
    bool clicked = false;
    ui.add_enabled_ui(
        b.enabled, [&](Ui& u) { clicked = ecomp::Button(b.label).kind(ecomp::ButtonKind::Primary).show(u).clicked(); });
    if (!clicked) return;
    if (b.action == SaveAction::SaveAs) queue.push(Action::SaveRigAs{trimmed});
    if (b.action == SaveAction::SaveCurrent) queue.push(Action::SaveCurrentRig{});
}

void save_rig_body(Ui& ui, const SaveView& view, app::core::UiFlags& flags, app::core::ActionQueue& queue) {
    const bool zh = chinese_active(ui.ctx());
    const ecomp::Theme theme = ecomp::theme::current(ui);
    ui.set_width(ui.available_width());
    widgets::section_frame(ui, [&](Ui& s) {
        s.set_width(s.available_width());
        s.spacing_mut().item_spacing.y = 8.0f;
        s.allocate_ui_with_layout(
            {s.available_width(), 24.0f}, gui_core::Layout::left_to_right(gui_core::Align::Center), [&](Ui& row) {
                // The chip gets 64 when there are edits: a row of 300 leaves 236 for the name, and
                // the name keeps at least 80.
                const float w = std::max(row.available_width() - (view.dirty ? 64.0f : 0.0f), 80.0f);
                const gui_core::FontId font{15.5f, gui_core::FontFamily::named(ecomp::fonts::kEmphasisFamily)};
                auto [rect, r] = row.allocate_exact_size({w, 24.0f}, gui_core::Sense::hover());
                gui_core::Painter p = row.painter_at(rect);
                const auto text = ecomp::paint::fit_text(p, view.rig_name, font, w);
                ecomp::paint::draw_text_layout(p, {rect.min.x, gui_core::center(rect).y - text->size().y / 2}, text,
                                               theme.text);
                // The name is painted by hand and may be shortened to fit, so the full one is
                // given to accessibility here.
                r.widget_info([&] {
                    return gui_core::WidgetInfo::labeled(gui_core::WidgetType::Label, true, std::string(view.rig_name));
                });
                if (view.dirty) ecomp::Chip(zh ? "已修改" : "edited").selected(true).show(row);
            });
        const std::string active = std::to_string(view.rack.active_module_count());
        const std::string all = std::to_string(domain::MODULE_KIND_COUNT);
        ecomp::panel::value_row(s, zh ? "模块" : "Modules",
                                zh ? "已启用 " + active + " / " + all : active + " of " + all + " active", true, true);
        ecomp::panel::value_row(s, zh ? "总输出" : "Master", domain::signed_db_text(view.rack.master_level_db), true,
                                false);
    });
    ui.add_space(6.0f);
    ui.horizontal([&](Ui& row) { rig_name_field(row, view, flags, queue); });
    // A match adds a note but does not disable saving.
    if (const app::core::RigEntry* factory = find_rig_by_name(view.rigs, flags.rig_name_draft)) {
        ui.add_space(6.0f);
        const std::string note = zh ? "“" + factory->name + "”是原厂音色 — 您的保存将新建为我的音色，原厂音色保持只读。"
                                    : factory->name +
                                          " is a factory rig — your save is a second rig under Your Rigs, and the "
                                          "factory one stays read-only.";
        ui.label_with(note, gui_core::FontId::proportional(11.0f), theme.muted, true);
    }
    if (view.source == 1) {
        ui.add_space(4.0f);
        if (ecomp::Button(zh ? "删除当前音色" : "Delete this rig")
                .kind(ecomp::ButtonKind::Ghost)
                .leading_icon(ecomp::icons::trash)
                .status(ecomp::Tone::Danger)
                .show(ui)
                .clicked()) {
            // Closing is queued ahead of the delete request, so a handler working in order has the
            // save dialog shut before deletion comes up.
            queue.push(Action::SetSaveRigDialogOpen{false});
            queue.push(Action::RequestDeleteRig{view.rig_name});
        }
    }
}

void save_rig_dialog(gui_core::Context& ctx, const SaveView& view, app::core::UiFlags& flags,
                     app::core::ActionQueue& queue) {
    if (!flags.save_dialog_open) return;
    const app::core::UiFlags& shown = flags;
    // Five arguments select the overload from the shells, so this is not recursion. The shell sees
    // the flags as const, while the body may edit the draft.
    save_rig_dialog(
        ctx, shown, view.source, [&](Ui& ui) { save_rig_body(ui, view, flags, queue); }, queue);
}

}  // namespace kestova::ui::dialogs
