// The rig commands of the application (load, save, delete a rig) with the status notice that
// tells the user how they went.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/preset_bank.hpp"
#include "storage/settings_store.hpp"
#include "app/core/status_notice.hpp"

namespace kestova::app::core::rig_actions {

namespace preset_bank = storage::preset_bank;
using preset_bank::UserRigEntry;
using storage::StoredVoice;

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

std::optional<std::pair<domain::RackState, std::string>> load_rig(const StoredVoice& voice, StatusNotice& status);
preset_bank::Result<std::string> save_rig(std::string_view name, const domain::RackState& rack, StatusNotice& status);
bool delete_rig(std::string_view name, StatusNotice& status);

}  // namespace kestova::app::core::rig_actions
