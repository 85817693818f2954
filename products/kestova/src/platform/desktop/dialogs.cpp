#include "platform/desktop/dialogs.hpp"

#include <string>

#include "platform/desktop/file_dialog.hpp"
#include "storage/preset_bank.hpp"
#include "storage/preset_name.hpp"

namespace kestova::platform::desktop {

namespace fs = std::filesystem;

std::optional<fs::path> pick_ir_file() {
    FileDialog dialog;
    dialog.title = kIrDialogTitle;
    dialog.filters.push_back(FileFilter{kIrFilterName, {"wav", "WAV"}});
    return dialog.show_open();
}

std::optional<fs::path> export_dialog(std::string_view rig_name) {
    FileDialog dialog;
    dialog.title = "Export Guitar Rig Preset (.kspreset.json)";
    dialog.proposed_name = storage::preset_name::file_stem(rig_name) + std::string(storage::preset_bank::kPresetSuffix);
    dialog.filters = {{"Kestova Preset", {"json"}}};
    return dialog.show_save();
}

std::optional<fs::path> import_dialog() {
    FileDialog dialog;
    dialog.title = "Import Guitar Rig Preset (.kspreset.json)";
    dialog.filters = {{"Kestova Preset", {"json"}}};
    return dialog.show_open();
}

}  // namespace kestova::platform::desktop
