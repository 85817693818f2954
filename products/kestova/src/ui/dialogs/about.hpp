// The About dialog's body: the build rows, what the modules are, where the user's rigs live and
// how the program and the plug-in share one engine.
#pragma once

#include <string_view>

#include "app/core/action.hpp"
#include "app/core/ui_host_policy.hpp"
#include "gui_core/ui.hpp"
#include "ui/dialogs/shells.hpp"

namespace kestova::ui::dialogs {

void about_text(gui_core::Ui& ui, std::string_view presets_folder, const app::core::UiHostPolicy& host,
                app::core::ActionQueue& queue);
void about_build_rows(gui_core::Ui& ui);
void about_paragraph(gui_core::Ui& ui, std::string_view text);
void about_folder_section(gui_core::Ui& ui, std::string_view presets_folder, app::core::ActionQueue& queue);
void about_folder_button(gui_core::Ui& ui, app::core::ActionQueue& queue);

// The body as the About shell takes it; the strings must outlive the frame.
Body about_body(std::string_view presets_folder, const app::core::UiHostPolicy& host, app::core::ActionQueue& queue);

}  // namespace kestova::ui::dialogs
