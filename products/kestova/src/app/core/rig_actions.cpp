/*
 * Settles names before a rig is written, by comparing the path a name would be saved under with
 * the paths of the listed user rigs. Loading and deleting pass straight to the session.
 */
#include "app/core/rig_actions.hpp"

#include "storage/preset_name.hpp"

namespace kestova::app::core::rig_actions {

namespace preset_name = storage::preset_name;

std::optional<UserRigEntry> match_entry(const std::vector<UserRigEntry>& entries, std::string_view target_path) {
    // Both paths are lowered, so a difference in case alone still counts as the same file. The
    // first match wins.
    const std::string target = preset_name::to_lower(target_path);
    for (const UserRigEntry& e : entries)
        if (preset_name::to_lower(domain::path_display_text(e.path)) == target) return e;
    return std::nullopt;
}

SaveAsPlan plan_save_as(std::string_view typed) {
    const std::string_view clean = preset_name::trim(typed);
    if (clean.empty()) return {SaveAsPlan::Kind::NeedsName, {}};
    // The plan carries the stored name, not the typed one, so the question and the later save
    // refer to the existing rig.
    if (auto existing = find_user_rig(clean)) return {SaveAsPlan::Kind::ConfirmReplace, *existing};
    return {SaveAsPlan::Kind::Save, std::string(clean)};
}

std::string document_name(std::string_view rig_name) {
    std::string name(preset_name::trim(rig_name));
    if (name.empty()) name = "Custom Rig";
    return name;
}

std::optional<std::string> find_user_rig(std::string_view name) {
    const std::string target = domain::path_display_text(preset_bank::file_path(name));
    if (auto e = match_entry(preset_bank::list(), target)) return e->name;
    return std::nullopt;
}

RigResult<RigStep> load_rig(RigSession& session, std::string_view name, domain::RigBank bank) {
    return session.load(name, bank);
}

bool delete_rig(RigSession& session, std::string_view name) {
    auto removed = session.remove(name);
    return removed.ok() && removed.value() == RigStep::Done;
}

}  // namespace kestova::app::core::rig_actions
