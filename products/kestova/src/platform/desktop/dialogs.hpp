// The file dialogs the rig asks for: a cabinet impulse response to load, a rig preset to import,
// a file to export a rig to. Each blocks the calling thread until the user closes it; none when
// the user cancels or no dialog could be shown. A dialog opens in the folder of the last file
// chosen in its kind during this run (presets or cabinet responses), else in the home folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kestova::platform::desktop {

inline constexpr const char* kIrDialogTitle = "Load Guitar Cabinet Impulse Response (.wav)";
inline constexpr const char* kIrFilterName = "WAV Impulse Response";

// One WAV file.
std::optional<std::filesystem::path> pick_ir_file();

std::optional<std::filesystem::path> export_dialog(std::string_view rig_name);
std::optional<std::filesystem::path> import_dialog();

}  // namespace kestova::platform::desktop
