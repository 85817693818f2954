// The user rig bank: one preset file per rig in the folder "presets" of the data directory,
// shared by the program and every plug-in instance. Saves are serialised across processes and
// threads by the lock file ".bank.lock" beside that folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/preset/preset_document.hpp"
#include "domain/rack_error.hpp"
#include "domain/rack_state.hpp"
#include "result_core/result.hpp"

namespace kestova::storage::preset_bank {

using domain::PresetDocument;
using domain::RackError;
using domain::RackState;

inline constexpr std::string_view kPresetSuffix = ".kspreset.json";
inline constexpr std::string_view kPresetsFolderName = "presets";
inline constexpr std::string_view kLockFileName = ".bank.lock";

// Either a value or the error that stopped the operation.
template <class T>
using Result = result_core::Result<T, RackError>;

struct UserRigEntry {
    std::string name;            // the file name less ".kspreset.json"
    std::filesystem::path path;  // the file's full path
    friend bool operator==(const UserRigEntry&, const UserRigEntry&) = default;
};

std::filesystem::path presets_folder();
std::filesystem::path lock_file_path();
std::filesystem::path file_path(std::string_view name);
std::string folder_display();
// Creates the presets folder when it is missing.
Result<void> create_presets_folder();

Result<std::vector<UserRigEntry>> list_files(const std::filesystem::path& folder);
std::vector<UserRigEntry> list();  // any failure lists as an empty bank

Result<PresetDocument> read_document(const std::filesystem::path& path);
Result<std::filesystem::path> write_document(const PresetDocument& document, const std::filesystem::path& path);
// The path an export chosen as `chosen` is written to: its file name ends in ".kspreset.json",
// which the bank and the import dialog look for. A name typed without it gets it, and a trailing
// ".json" or ".kspreset" in any case is taken in (gig2, gig2.json, gig2.KSPRESET all give
// gig2.kspreset.json). A chosen folder is left as it is.
std::filesystem::path export_path(const std::filesystem::path& chosen);
// Writes an exported document; the folder it goes into must exist already.
Result<std::filesystem::path> export_document(const PresetDocument& document, const std::filesystem::path& path);
// What a save does when the bank holds a rig of the name already (ignoring case): write over it
// under its stored name, or store beside it under the first free "<name> 2", "<name> 3"...
enum class NameClash : std::uint8_t { Replace, KeepBoth };
// Stores the rack as a user rig; the stored name, or the error that stopped it.
Result<std::string> save_user_rig(std::string_view name, const RackState& rack, NameClash clash = NameClash::Replace);

// A save under a name no user rig holds yet (ignoring case): the check for a taken name and the
// write are one step under the bank lock, so of two programs saving one new name at once the
// second finds the first's rig, writes nothing and names that rig (its user is asked before
// replacing it).
struct NewRigSave {
    std::string name;  // the stored name written, or the taken rig's stored name
    bool written = false;
    friend bool operator==(const NewRigSave&, const NewRigSave&) = default;
};
Result<NewRigSave> save_new_user_rig(std::string_view name, const RackState& rack);

// A preset file read for import, not stored yet: the name it would be stored under (the
// document's trimmed name, else the file name less its suffix, else "Imported Rig") and its rack.
struct ImportedRig {
    std::string name;
    RackState rack;
    friend bool operator==(const ImportedRig&, const ImportedRig&) = default;
};
Result<ImportedRig> read_import(const std::filesystem::path& path);
// read_import, then save_user_rig replacing a rig of the same name.
Result<std::pair<std::string, RackState>> import_file(const std::filesystem::path& path);

}  // namespace kestova::storage::preset_bank
