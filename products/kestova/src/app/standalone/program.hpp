// The window branch of the program: the installer's note, the icon, the window options and the
// application shell's run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "gui_core/context.hpp"
#include "gui_shell/shell.hpp"

namespace kestova::app::standalone {

// The window icon, decoded from the embedded PNG; none when it does not decode.
std::optional<std::shared_ptr<gui_core::IconData>> decode_icon(std::span<const std::uint8_t> png);
std::span<const std::uint8_t> embedded_icon_png();

// Borderless "Kestova", 1180 x 760, at least 940 x 620, the application id, the icon when
// there is one, no GUI memory file.
gui_shell::NativeOptions window_options(std::optional<std::shared_ptr<gui_core::IconData>> icon);

// Takes the character type (LC_CTYPE) from the environment, and only it: the window system's
// text conversions (the window title's "—") need the environment's character set, while numbers
// keep the "C" form. An environment whose character set is not UTF-8 (LANG unset, "C", "POSIX")
// gets C.UTF-8 instead: the program's texts are all UTF-8. Called once at program start, before
// any other thread runs; returns the locale name now in use for LC_CTYPE.
std::string take_character_locale();

// Opens the window and runs it until it closes; the exit status (0, or 1 with the shell's
// failure on `err`).
int run_window(std::ostream& err);

}  // namespace kestova::app::standalone
