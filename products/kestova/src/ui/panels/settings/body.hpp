// The settings dialog's body: the Audio section (devices, rate, buffer and the running stream's
// status line, or one host-managed row inside the plug-in), Appearance (theme, accent, language)
// and About (version and the way to the About window). It keeps no state: every frame it rebuilds
// options and selections from its inputs, and a change exists only as a pushed action.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "app/core/action.hpp"
#include "app/core/stream.hpp"
#include "app/core/theme_choice.hpp"
#include "app/core/ui_host_policy.hpp"
#include "ecomp/icon_ids.hpp"
#include "gui_core/ui.hpp"
#include "shared/device_lists.hpp"
#include "storage/audio_settings.hpp"

namespace kestova::ui::panels::settings {

// The plug-in editor sets this temporary boolean while the host dictates the UI language.
inline constexpr std::string_view kHostLanguageLockKey = "vorlek-host-language-locked";

struct BodyInputs {
    app::core::UiHostPolicy host = app::core::kStandaloneUiPolicy;
    const storage::AudioSettings& requested;
    const shared::DeviceLists& devices;
    const app::core::StreamInfo* stream = nullptr;  // none while no engine runs
    app::core::ThemeChoice theme;
    app::core::ActionQueue& queue;
};

// One settings row: the control sits at the right edge of a single line from 560 px of width
// when the row has a hint and from 360 px without one; below that the control goes under the label.
struct Row {
    ecomp::icons::IconId icon = ecomp::icons::kNoIcon;
    std::string_view label;
    std::optional<std::string_view> hint;
    std::function<void(gui_core::Ui&)> control;
};
inline constexpr float kHintedRowWidth = 560.0f;
inline constexpr float kPlainRowWidth = 360.0f;
void row(gui_core::Ui& area, const Row& r);

void show(gui_core::Ui& ui, const BodyInputs& in);

// Hosted: the one "Audio engine" row, nothing pushed. Standalone: Input, Output, Sample rate and
// Buffer, then the status line while a stream runs.
void audio_section(gui_core::Ui& ui, const app::core::UiHostPolicy& host, const storage::AudioSettings& requested,
                   const shared::DeviceLists& devices, app::core::ActionQueue& queue,
                   const app::core::StreamInfo* stream);

// Theme and accent rows, then the language row; at most one SetThemeChoice per frame.
void appearance_section(gui_core::Ui& ui, app::core::ThemeChoice current, app::core::ActionQueue& queue);
// The language segments; a change sets the kit's language at once and pushes nothing.
void language_row(gui_core::Ui& ui, std::size_t selected);
// The version row; its button closes the settings, then opens the About window.
void about_section(gui_core::Ui& ui, bool chinese, app::core::ActionQueue& queue);

// Whether the plug-in's host has locked the UI language.
bool host_language_locked(const gui_core::Context& ctx);

}  // namespace kestova::ui::panels::settings
