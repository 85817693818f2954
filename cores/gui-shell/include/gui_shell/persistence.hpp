// The GUI memory's persisted part in a state file.
#pragma once

#include <filesystem>
#include <string>

#include "gui_core/memory_map.hpp"

namespace gui_shell {

// Loads the state file into the memory. A missing, unreadable or corrupt file leaves the
// memory as it was and returns false.
bool load_memory(const std::filesystem::path& file, gui_core::IdTypeMap& memory);

// Writes the memory's persisted part: first into a temporary file beside the target (its own
// name, so a crash never leaves a half-written state file), then renamed over it. The
// folder is created when missing. Returns false (with the reason in *error) on failure.
bool save_memory(const std::filesystem::path& file, const gui_core::IdTypeMap& memory, std::string* error = nullptr);

// Writes bytes atomically in the same way.
bool write_file_atomically(const std::filesystem::path& file, const std::string& bytes, std::string* error = nullptr);

}  // namespace gui_shell
