/*
 * Builds the settings rows for theme, accent, language and version. Theme and accent edits are
 * gathered in one copy of the current choice and pushed as one action, while a language pick is
 * applied at once through the context. The About button queues its actions instead of opening
 * anything itself. All labels follow a Chinese flag read from the context or passed in by the
 * caller.
 */
#include <algorithm>
#include <array>
#include <string>

#include "ecomp/button.hpp"
#include "ecomp/i18n.hpp"
#include "ecomp/rows.hpp"
#include "ecomp/segmented_control.hpp"
#include "ecomp/style.hpp"
#include "kestova/version.hpp"
#include "ui/panels/settings/body.hpp"
#include "ui/panels/settings/choices.hpp"

namespace kestova::ui::panels::settings {

using app::core::Action;
using gui_core::Ui;

namespace {

constexpr float kControlWidth = 268.0f;

// At most 268, less when the row is tighter, and never below zero if the available width comes out
// negative.
float control_width(const Ui& c) { return std::max(std::min(c.available_width(), kControlWidth), 0.0f); }

// The segment picked this frame, if the user changed it.
std::optional<std::size_t> segments(Ui& c, std::string_view id, std::span<const ecomp::Segment> list,
                                    std::size_t selected) {
    // The control writes the pick into selected, which is this function's own copy. An index past
    // the end of the list counts as no pick, so callers can use the result directly.
    if (ecomp::SegmentedControl(gui_core::Id::make(id)).width(control_width(c)).show(c, selected, list).changed() &&
        selected < list.size())
        return selected;
    return std::nullopt;
}

void right_text(Ui& c, std::string_view text) {
    c.label_with(text, gui_core::FontId::proportional(12.0f), ecomp::theme::current(c).text, false);
}

}  // namespace

void language_row(Ui& ui, std::size_t selected) {
    // Each language is named in its own script and never translated, so users can find theirs
    // whatever language is active. The order matters: index 1 is Chinese below.
    static constexpr std::array<ecomp::Segment, 2> kLanguages = {{{"English"}, {"简体中文"}}};
    if (auto i = segments(ui, "settings-language", kLanguages, selected))
        ecomp::i18n::set_language(ui.ctx(), *i == 1 ? ecomp::Language::ChineseSimplified : ecomp::Language::English);
}

void appearance_section(Ui& ui, app::core::ThemeChoice current, app::core::ActionQueue& queue) {
    // Read once, before the rows are drawn, so a language picked further down changes these labels
    // from the next call on.
    const bool zh = ecomp::i18n::chinese_active(ui.ctx());
    ui.spacing_mut().item_spacing.y = 8.0f;
    ui.set_width(ui.available_width());

    // Both rows edit one copy, so changing the two in one frame still pushes a single choice.
    app::core::ThemeChoice work = current;
    const std::array<ecomp::Segment, 3> appearances = {{{zh ? "跟随系统" : "System", ecomp::icons::monitor},
                                                        {zh ? "浅色" : "Light", ecomp::icons::sun},
                                                        {zh ? "深色" : "Dark", ecomp::icons::moon}}};
    row(ui, {ecomp::icons::monitor, zh ? "外观主题" : "Theme", std::nullopt, [&](Ui& c) {
                 // Segments 0 to 2 match the stored byte. A larger value, such as 5, shows as
                 // System, but the stored byte stays as it is until the user picks a segment.
                 const std::size_t shown = current.appearance <= 2 ? current.appearance : 0;
                 if (auto i = segments(c, "theme-appearance", appearances, shown))
                     work.appearance = static_cast<std::uint8_t>(*i);
             }});
    ecomp::settings_row::separator(ui);
    const std::array<ecomp::Segment, 4> accents = {
        {{zh ? "青绿" : "Teal"}, {zh ? "蓝色" : "Blue"}, {zh ? "琥珀" : "Amber"}, {zh ? "石墨" : "Graphite"}}};
    row(ui, {ecomp::icons::drop, zh ? "强调色" : "Accent", std::nullopt, [&](Ui& c) {
                 // The accent is converted to a segment index and back, so the order of the list
                 // above must agree with accent_index and accent_byte.
                 if (auto i = segments(c, "theme-accent", accents, accent_index(current.accent)))
                     work.accent = accent_byte(*i);
             }});
    // Compared after both rows have run, since their callbacks write into work. Without an edit
    // the two are equal and nothing is pushed.
    if (work != current) queue.push(Action::SetThemeChoice{work});
    ecomp::settings_row::separator(ui);

    const std::string_view language = zh ? "语言" : "Language";
    // When the host decides the language, the row shows plain text instead of a control, so
    // nothing here can change it.
    if (host_language_locked(ui.ctx())) {
        row(ui, {ecomp::icons::globe, language,
                 zh ? "与当前打开插件的宿主软件保持一致" : "Synchronized with the host software.",
                 [&](Ui& c) { right_text(c, zh ? "跟随宿主软件" : "Follows host app"); }});
    } else {
        // The flag is also set for Traditional Chinese, so the second segment is shown as selected
        // then too.
        row(ui, {ecomp::icons::globe, language, std::nullopt, [&](Ui& c) { language_row(c, zh ? 1 : 0); }});
    }
}

void about_section(Ui& ui, bool zh, app::core::ActionQueue& queue) {
    ui.spacing_mut().item_spacing.y = 8.0f;
    ui.set_width(ui.available_width());
    // Held in a local so that the text outlives the row call that shows it.
    const std::string version = std::string(zh ? "版本 " : "Version ") + std::string(kestova::kProjectVersion);
    row(ui, {ecomp::icons::package, version, std::nullopt, [&](Ui& c) {
                 if (ecomp::Button(zh ? "关于此版本" : "About this build")
                         .kind(ecomp::ButtonKind::Ghost)
                         .leading_icon(ecomp::icons::info)
                         .show(c)
                         .clicked()) {
                     // One click queues two actions in this order: settings closes first, then
                     // About opens.
                     queue.push(Action::SetAudioSettingsOpen{false});
                     queue.push(Action::SetAboutOpen{true});
                 }
             }});
}

}  // namespace kestova::ui::panels::settings
