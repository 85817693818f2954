// The plans under the rig commands: what "save as" under a typed name comes to, the name an export
// carries, and which user rig a name meets; and the entry points of loading and deleting a rig,
// which the rig session carries out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/rig_session.hpp"
#include "storage/preset_bank.hpp"
#include "storage/settings_store.hpp"

namespace kestova::app::core::rig_actions {

namespace preset_bank = storage::preset_bank;
using preset_bank::UserRigEntry;

// What "save as" under a typed name comes to: a name is missing (only white space was typed), a
// user rig of that name (caselessly) would be replaced and the user is asked first, or the rig is
// saved under the name without the white space at its ends. Each host says the first in its own
// words.
struct SaveAsPlan {
    enum class Kind : std::uint8_t { NeedsName, ConfirmReplace, Save };
    Kind kind = Kind::NeedsName;
    std::string name;  // the rig to replace, or the name to save under
};
SaveAsPlan plan_save_as(std::string_view typed);

// The name an exported document carries: the rig's name without white space at its ends,
// "Custom Rig" for none.
std::string document_name(std::string_view rig_name);

// The stored name of the user rig that a save under this name would replace.
std::optional<std::string> find_user_rig(std::string_view name);
std::optional<UserRigEntry> match_entry(const std::vector<UserRigEntry>& entries, std::string_view target_path);

// Loads the rig of the list into the session: read from its file (a user rig) or built (a factory
// rig), then installed with a fresh history and played. A failure is told by the session.
RigResult<RigStep> load_rig(RigSession& session, std::string_view name, domain::RigBank bank);
// Deletes the user rig of this exact name; true when its file was deleted. The outcome is told by
// the session.
bool delete_rig(RigSession& session, std::string_view name);

}  // namespace kestova::app::core::rig_actions
