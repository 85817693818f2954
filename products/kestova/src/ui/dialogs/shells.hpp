// The product's own dialogs: fixed modal options, texts in the active language, and one close
// action whichever way (Escape, close button, scrim) the user closed them. The window shell
// passes the bodies; the dialogs have no footer, their buttons live in the bodies.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "app/core/action.hpp"
#include "app/core/ui_flags.hpp"
#include "app/core/ui_host_policy.hpp"
#include "ecomp/i18n.hpp"
#include "ecomp/modal.hpp"
#include "gui_core/context.hpp"

namespace kestova::ui::dialogs {

using Body = std::function<void(gui_core::Ui&)>;

struct DialogTexts {
    std::string_view title;
    std::string_view subtitle;
    std::string_view close;
};

// Product texts use their Chinese form when the interface is in Chinese.
using ecomp::i18n::chinese_active;

DialogTexts tuner_texts(bool chinese);
DialogTexts about_texts(bool chinese);
// The subtitle names the audio devices only where the settings choose them.
DialogTexts settings_texts(bool chinese, const app::core::UiHostPolicy& host);
// By the current rig's state: 0 factory rig, 1 user rig, 2 not saved yet (other values as 2).
DialogTexts save_rig_texts(bool chinese, std::uint8_t rig_state);

// The modal options of each dialog.
ecomp::Modal tuner_options(const DialogTexts& t);
ecomp::Modal about_options(const DialogTexts& t);
ecomp::Modal settings_options(const DialogTexts& t);
ecomp::Modal save_rig_options(const DialogTexts& t);

// The tuner dialog, while the tuner-open flag is set and where the host has one.
void tuner_modal(gui_core::Context& ctx, const app::core::UiFlags& flags, const app::core::UiHostPolicy& host,
                 const Body& body, app::core::ActionQueue& queue);
// The About dialog, while `open` is set.
void about_modal(gui_core::Context& ctx, bool open, const Body& body, app::core::ActionQueue& queue);
// The save-rig dialog, while the save-dialog flag is set.
void save_rig_dialog(gui_core::Context& ctx, const app::core::UiFlags& flags, std::uint8_t rig_state, const Body& body,
                     app::core::ActionQueue& queue);
// The settings dialog, while `open` is set; the host picks the subtitle.
void settings_dialog(gui_core::Context& ctx, bool open, const app::core::UiHostPolicy& host, const Body& body,
                     app::core::ActionQueue& queue);

// The bare dialogs over a caller's open flag, cleared when the dialog reports closed. The result
// is the dialog's outcome (nothing shown and closed = false while the flag is clear).
ecomp::ModalOutcome save_rig_modal(gui_core::Context& ctx, bool& open, std::uint8_t rig_state, const Body& body);
ecomp::ModalOutcome settings_modal(gui_core::Context& ctx, bool& open, const app::core::UiHostPolicy& host,
                                   const Body& body);

}  // namespace kestova::ui::dialogs
