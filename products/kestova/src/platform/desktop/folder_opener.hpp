// Showing the presets folder in the desktop's file manager.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "domain/rack_error.hpp"
#include "result_core/result.hpp"

namespace kestova::platform::desktop {

// The program that shows a folder in the desktop's file manager.
inline constexpr std::string_view kFolderOpener = "xdg-open";

// Starts the file manager on the presets folder (creating it first) and returns at once;
// a failed exit of the file manager is reported later through take_folder_error.
result_core::Result<void, domain::RackError> open_folder();
std::optional<std::string> take_folder_error();
// How many started file managers have not exited yet (or whose exit is still being recorded):
// the state a test waits for before it asks whether an exit was reported. Nothing else needs it.
int folder_openers_running();
domain::RackError spawn_error(const std::filesystem::path& folder, std::string_view program, int os_error);
// The text of a failed exit: "exit code: N", in hexadecimal with "0x" when bit 31 is set.
std::string exit_status_text(unsigned int code);

}  // namespace kestova::platform::desktop
