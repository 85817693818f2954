// The rig commands of the application (load, save, delete a rig) with the status notice that
// tells the user how they went.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/preset_bank.hpp"
#include "storage/settings_store.hpp"
#include "storage/status_notice.hpp"

namespace kestova::storage::rig_actions {

using preset_bank::UserRigEntry;

// The stored name of the user rig that a save under this name would replace.
std::optional<std::string> find_user_rig(std::string_view name);
std::optional<UserRigEntry> match_entry(const std::vector<UserRigEntry>& entries, std::string_view target_path);

std::optional<std::pair<domain::RackState, std::string>> load_rig(const StoredVoice& voice, StatusNotice& status);
preset_bank::Result<std::string> save_rig(std::string_view name, const domain::RackState& rack, StatusNotice& status);
bool delete_rig(std::string_view name, StatusNotice& status);

}  // namespace kestova::storage::rig_actions
