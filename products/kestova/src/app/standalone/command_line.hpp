// The program's entry: answers --help, --version and the acceptance render on the console, and
// otherwise opens the window.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string_view>

#include "backend/render/acceptance.hpp"

namespace kestova::app::standalone {

// The version text of this build, the same the acceptance report carries.
inline constexpr std::string_view kVersion = backend::acceptance::kVersion;

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// What the first argument asks for.
enum class Command : std::uint8_t { OpenWindow, Help, Version, AcceptanceSmoke, AcceptanceUsage };

// args excludes the program path. Options compare byte for byte.
Command parse_command(std::span<const std::string_view> args);

// The window branch: opens the window, runs it until it closes and returns the exit status.
using OpenWindow = std::function<int(std::ostream& err)>;

// Runs the command and returns the exit status (0, 1 or 2).
int run_command_line(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                     const OpenWindow& open_window);

}  // namespace kestova::app::standalone
