// The save-rig dialog's body: a summary of the current rig, the name field with its Save button,
// a note when the typed name is a factory rig's, and Delete for a user rig. It edits only the
// typed name in the UI flags and pushes actions; the application saves, overwrites or asks.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app/core/action.hpp"
#include "app/core/rig.hpp"
#include "app/core/ui_flags.hpp"
#include "domain/rack_state.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::dialogs {

struct SaveView {
    std::string_view rig_name;
    std::span<const app::core::RigEntry> rigs;
    const domain::RackState& rack;
    std::uint8_t source = 2;  // 0 factory, 1 user, 2 not saved yet
    bool dirty = false;
};

// The text without leading and trailing Unicode white space.
std::string_view trim_blanks(std::string_view text);
// The first factory rig whose name equals the trimmed typed name, ASCII letters in any case.
const app::core::RigEntry* find_rig_by_name(std::span<const app::core::RigEntry> rigs, std::string_view typed);

enum class SaveAction : std::uint8_t { SaveAs, SaveCurrent, None };
struct SaveButton {
    std::string_view label;
    bool enabled = false;
    SaveAction action = SaveAction::None;
};
SaveButton save_button(const SaveView& view, std::string_view typed, bool chinese);

// Shows the dialog while the save-dialog flag is set.
void save_rig_dialog(gui_core::Context& ctx, const SaveView& view, app::core::UiFlags& flags,
                     app::core::ActionQueue& queue);
void save_rig_body(gui_core::Ui& ui, const SaveView& view, app::core::UiFlags& flags, app::core::ActionQueue& queue);
void rig_name_field(gui_core::Ui& ui, const SaveView& view, app::core::UiFlags& flags, app::core::ActionQueue& queue);

}  // namespace kestova::ui::dialogs
