/*
 * Turns the program's arguments into one command and carries it out: text on a stream, the
 * acceptance smoke run, or the window. The exit code is returned to the caller.
 */
#include "app/standalone/command_line.hpp"

#include <filesystem>
#include <string>
#include <variant>

#include "backend/render/acceptance.hpp"

namespace kestova::app::standalone {

// Unrecognised input falls through to the window instead of failing: "--help" alone gives Help,
// but "--help x" has two arguments and gives OpenWindow.
Command parse_command(std::span<const std::string_view> args) {
    if (args.empty()) return Command::OpenWindow;
    const std::string_view first = args[0];
    if (first == "--help" && args.size() == 1) return Command::Help;
    if (first == "--version" && args.size() == 1) return Command::Version;
    if (first == "--acceptance-smoke") {
        // Exactly three arguments are needed, so "--acceptance-smoke --output-dir" without a
        // directory gives the usage error and never opens a window.
        if (args.size() == 3 && args[1] == "--output-dir") return Command::AcceptanceSmoke;
        return Command::AcceptanceUsage;
    }
    return Command::OpenWindow;
}

int run_command_line(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                     const OpenWindow& open_window) {
    switch (parse_command(args)) {
        case Command::Help:
            out << "Kestova\n\nUsage: kestova [--acceptance-smoke --output-dir <directory> | --version | --help]\n";
            return kExitSuccess;
        case Command::Version: out << "kestova " << kVersion << "\n"; return kExitSuccess;
        case Command::AcceptanceUsage:
            err << "Usage: kestova --acceptance-smoke --output-dir <existing-directory>\n";
            return kExitUsage;
        case Command::AcceptanceSmoke: {
            // Indexing args[2] relies on parse_command returning AcceptanceSmoke only for three
            // arguments; loosening that check would read past the span.
            const std::filesystem::path dir{std::string(args[2])};
            const backend::acceptance::SmokeResult result = backend::acceptance::run_smoke(dir);
            if (result) {
                out << result->text << "\n";
                return kExitSuccess;
            }
            err << "Kestova acceptance smoke failed: " << result.error().text << "\n";
            return kExitFailure;
        }
        case Command::OpenWindow: break;
    }
    // Reached only for OpenWindow, since the other cases return; the callback's result becomes the
    // exit code.
    return open_window(err);
}

}  // namespace kestova::app::standalone
