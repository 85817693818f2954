// The plans under the rig commands: what "save as" under a typed name comes to, the name an export
// carries, and which user rig a name meets. The commands themselves are the rig session's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace kestova::app::core::rig_actions
