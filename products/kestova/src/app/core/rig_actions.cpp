#include "app/core/rig_actions.hpp"

#include <system_error>

#include "domain/factory_rigs.hpp"
#include "storage/preset_name.hpp"

namespace kestova::app::core::rig_actions {

namespace fs = std::filesystem;
namespace preset_name = storage::preset_name;
using domain::RackError;
using domain::RackState;

// Rig actions report failures that leave the rig unchanged with kind 2, a missing rig to
// delete with kind 1.
constexpr std::uint8_t kFailure = 2;

std::optional<UserRigEntry> match_entry(const std::vector<UserRigEntry>& entries, std::string_view target_path) {
    const std::string target = preset_name::to_lower(target_path);
    for (const UserRigEntry& e : entries)
        if (preset_name::to_lower(domain::path_display_text(e.path)) == target) return e;
    return std::nullopt;
}

SaveAsPlan plan_save_as(std::string_view typed) {
    const std::string_view clean = preset_name::trim(typed);
    if (clean.empty()) return {SaveAsPlan::Kind::NeedsName, {}};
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

std::optional<std::pair<RackState, std::string>> load_rig(const StoredVoice& voice, StatusNotice& status) {
    const bool user_bank = voice.bank && domain::rig_bank_from_tag(*voice.bank) == domain::RigBank::User;
    if (user_bank) {
        std::optional<UserRigEntry> found;
        for (UserRigEntry& e : preset_bank::list())
            if (e.name == voice.name) {
                found = std::move(e);
                break;
            }
        if (!found) {
            status.set(kFailure, "The file for " + voice.name + " is no longer in the folder");
            return std::nullopt;
        }
        auto read = preset_bank::read_document(found->path);
        if (!read) {
            status.set(kFailure, "Could not open " + voice.name + ": " + read.error().user_message());
            return std::nullopt;
        }
        auto converted = read.value().to_rack_state();
        if (!converted) {
            status.set(kFailure, "Could not open " + voice.name + ": " + converted.error().user_message());
            return std::nullopt;
        }
        return std::pair<RackState, std::string>{converted.value(), voice.name};
    }
    auto rack = domain::builder::factory_rig(voice.name);
    if (!rack) {
        status.set(kFailure, "No factory voice named " + voice.name);
        return std::nullopt;
    }
    return std::pair<RackState, std::string>{*rack, voice.name};
}

preset_bank::Result<std::string> save_rig(std::string_view name, const RackState& rack, StatusNotice& status) {
    auto saved = preset_bank::save_user_rig(name, rack);
    if (!saved) {
        status.set(kFailure, "Could not save " + std::string(name) + ": " + saved.error().user_message());
        return saved;
    }
    const std::string& stored = saved.value();
    if (stored != preset_name::file_stem(name)) {
        status.set(StatusNotice::Info, "Saved over " + stored + ": names that differ only by case are one voice");
    } else if (auto phrase = preset_name::explain(name)) {
        status.set(StatusNotice::Info, "Saved, " + *phrase);
    } else {
        status.set(StatusNotice::Info, "Saved " + stored);
    }
    return saved;
}

bool delete_rig(std::string_view name, StatusNotice& status) {
    for (const UserRigEntry& e : preset_bank::list()) {
        if (e.name != name) continue;
        std::error_code ec;
        if (!fs::remove(e.path, ec) || ec) {
            if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
            const RackError err = RackError::io(domain::IoOperation::Delete, e.path, ec);
            status.set(kFailure, "Could not delete " + std::string(name) + ": " + err.user_message());
            return false;
        }
        status.set(StatusNotice::Info, "Deleted " + std::string(name));
        return true;
    }
    status.set(StatusNotice::Error, "No voice of yours named " + std::string(name));
    return false;
}

}  // namespace kestova::app::core::rig_actions
