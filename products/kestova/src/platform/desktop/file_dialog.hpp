// The native file dialog: zenity's file selection, started without a shell.
// Showing blocks the calling thread until the user closes the dialog.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestova::platform::desktop {

struct FileFilter {
    std::string name;                     // shown to the user
    std::vector<std::string> extensions;  // without the dot
};

struct FileDialog {
    std::string title;
    std::optional<std::string> proposed_name;  // save dialogs only
    // The folder the dialog opens in. zenity left to itself opens the working directory, which
    // for a program started from a menu or a host is nobody's choice.
    std::optional<std::filesystem::path> folder;
    std::vector<FileFilter> filters;

    // The zenity argument vector for this dialog (without the program name).
    std::vector<std::string> arguments(bool save) const;

    // The chosen path, or none when the user cancels or no dialog could be shown.
    std::optional<std::filesystem::path> show_open() const;
    std::optional<std::filesystem::path> show_save() const;

    // Whether the dialog program can be started: an executable of its name on PATH.
    static bool program_found();
};

}  // namespace kestova::platform::desktop
