// The waiting confirmation as the kit's confirm dialog: its texts by variant and language, and
// the user's answer as an action (accept, the second answer: quit without saving or keep both,
// cancel).
#pragma once

#include <optional>
#include <string>

#include "app/core/action.hpp"
#include "app/core/ui_flags.hpp"
#include "ecomp/kit_types.hpp"
#include "gui_core/context.hpp"

namespace kestova::ui::dialogs {

inline constexpr std::string_view kConfirmId = "kestova-confirm";

// Everything the dialog shows for one waiting confirmation; none when nothing waits.
struct ConfirmTexts {
    std::string title;
    std::string message;  // the rig's name inserted between “ and ” as stored
    std::string confirm;
    std::string cancel;
    std::optional<std::string> alternative;
    ecomp::Tone tone = ecomp::Tone::Warning;
    bool enter_cancels = true;
};
std::optional<ConfirmTexts> confirm_texts(const app::core::PendingDialog& pending, bool chinese);

// Shows the waiting confirmation, if any, and pushes the frame's answer.
void confirm(gui_core::Context& ctx, const app::core::PendingDialog& pending, app::core::ActionQueue& queue);

}  // namespace kestova::ui::dialogs
