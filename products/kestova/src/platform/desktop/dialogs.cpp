#include "platform/desktop/dialogs.hpp"

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/desktop/file_dialog.hpp"
#include "storage/preset_bank.hpp"
#include "storage/preset_name.hpp"
#include "storage/settings_store.hpp"

namespace kestova::platform::desktop {

namespace fs = std::filesystem;

namespace {

// Where each kind of dialog opens: the folder of the last file chosen in it during this run, else
// the home folder. Rig presets (import and export) share one folder; cabinet responses have their
// own. Dialogs run on a worker thread, so the folders are guarded.
enum class Family : std::uint8_t { Presets, CabinetIrs };

struct LastFolders {
    std::mutex mutex;
    std::optional<fs::path> presets;
    std::optional<fs::path> cabinet_irs;
    std::optional<fs::path>& of(Family family) { return family == Family::Presets ? presets : cabinet_irs; }
};

LastFolders& last_folders() {
    static LastFolders folders;
    return folders;
}

std::optional<fs::path> starting_folder(Family family) {
    LastFolders& last = last_folders();
    {
        std::lock_guard lock(last.mutex);
        if (const auto& folder = last.of(family)) {
            std::error_code ec;
            if (fs::is_directory(*folder, ec)) return folder;
        }
    }
    return storage::settings_store::home_directory();
}

std::optional<fs::path> shown(FileDialog& dialog, Family family, bool save) {
    dialog.folder = starting_folder(family);
    std::optional<fs::path> chosen = save ? dialog.show_save() : dialog.show_open();
    if (chosen && chosen->is_absolute() && chosen->has_parent_path()) {
        LastFolders& last = last_folders();
        std::lock_guard lock(last.mutex);
        last.of(family) = chosen->parent_path();
    }
    return chosen;
}

}  // namespace

std::optional<fs::path> pick_ir_file() {
    FileDialog dialog;
    dialog.title = kIrDialogTitle;
    dialog.filters.push_back(FileFilter{kIrFilterName, {"wav", "WAV"}});
    return shown(dialog, Family::CabinetIrs, false);
}

std::optional<fs::path> export_dialog(std::string_view rig_name) {
    FileDialog dialog;
    dialog.title = "Export Guitar Rig Preset (.kspreset.json)";
    dialog.proposed_name = storage::preset_name::file_stem(rig_name) + std::string(storage::preset_bank::kPresetSuffix);
    dialog.filters = {{"Kestova Preset", {"json"}}};
    return shown(dialog, Family::Presets, true);
}

std::optional<fs::path> import_dialog() {
    FileDialog dialog;
    dialog.title = "Import Guitar Rig Preset (.kspreset.json)";
    dialog.filters = {{"Kestova Preset", {"json"}}};
    return shown(dialog, Family::Presets, false);
}

}  // namespace kestova::platform::desktop
