/*
 * Stacks the audio, appearance and about sections of the settings dialog under their headings and
 * gives rows a common layout. Each section gets just the inputs it needs plus the action queue,
 * which it draws from anew on every call.
 */
#include "ui/panels/settings/body.hpp"

#include "ecomp/i18n.hpp"
#include "ecomp/rows.hpp"
#include "ecomp/style.hpp"
#include "ui/widgets/section_frame.hpp"

namespace kestova::ui::panels::settings {

using gui_core::Ui;
using widgets::section_frame;

void row(Ui& area, const Row& r) {
    ecomp::SettingsRow settings_row;
    settings_row.theme = ecomp::theme::current(area);
    settings_row.icon = r.icon;
    settings_row.label = r.label;
    settings_row.description = r.hint;
    // At a width of 500, a row with a hint stacks, being under 560, while a row without one stays
    // on a single line, being over 360.
    settings_row.stacking_width = r.hint ? kHintedRowWidth : kPlainRowWidth;
    settings_row.control = r.control;
    ecomp::settings_row::show(area, settings_row);
}

bool host_language_locked(const gui_core::Context& ctx) {
    const gui_core::Id key = gui_core::Id::make(kHostLanguageLockKey);
    // A key that was never set reads as false, so the language counts as unlocked until something
    // stores true.
    return ctx.data([&](const gui_core::IdTypeMap& m) { return m.get_temp<bool>(key); }).value_or(false);
}

void show(Ui& ui, const BodyInputs& in) {
    const bool zh = ecomp::i18n::chinese_active(ui.ctx());
    ui.set_width(ui.available_width());
    auto heading = [&](std::string_view title, ecomp::icons::IconId icon) {
        ecomp::SectionHeader header;
        header.title = title;
        header.icon = icon;
        ecomp::panel::section_header(ui, header);
    };

    heading(zh ? "音频" : "Audio", ecomp::icons::volume_high);
    section_frame(ui, [&](Ui& inner) { audio_section(inner, in.host, in.requested, in.devices, in.queue, in.stream); });
    ui.add_space(6.0f);
    heading(zh ? "外观" : "Appearance", ecomp::icons::palette);
    section_frame(ui, [&](Ui& inner) { appearance_section(inner, in.theme, in.queue); });
    ui.add_space(6.0f);
    heading(zh ? "关于" : "About", ecomp::icons::info);
    section_frame(ui, [&](Ui& inner) { about_section(inner, zh, in.queue); });
}

}  // namespace kestova::ui::panels::settings
