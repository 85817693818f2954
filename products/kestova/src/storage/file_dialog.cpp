/*
 * Asks the user for a file through an external dialog program and turns its exit status and
 * printed text into an optional path. The open and save entry points differ only in the flag they
 * pass on: it picks the command-line arguments, the program runs, and a cancel, a failed start or
 * an empty answer each come back as nullopt.
 */
#include "storage/file_dialog.hpp"

#include "storage/desktop_process.hpp"

namespace kestova::storage {

namespace {
constexpr const char* kDialogProgram = "zenity";

std::optional<std::filesystem::path> show(const FileDialog& dialog, bool save) {
    const desktop::RunOutput out = desktop::run_capture(kDialogProgram, dialog.arguments(save));
    // Exit 1 is a cancel; any other failure also chooses nothing.
    if (out.spawn_error != 0 || !out.exit_code || *out.exit_code != 0) return std::nullopt;
    std::string path = out.standard_output;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (path.empty()) return std::nullopt;
    return std::filesystem::path(path);
}
}  // namespace

std::vector<std::string> FileDialog::arguments(bool save) const {
    std::vector<std::string> args{"--file-selection"};
    if (save) args.emplace_back("--save");
    args.push_back("--title=" + title);
    if (save && proposed_name) args.push_back("--filename=" + *proposed_name);
    for (const FileFilter& f : filters) {
        // A filter named Rigs with extension json becomes "--file-filter=Rigs | *.json", so
        // extensions are given without a dot.
        std::string filter = "--file-filter=" + f.name + " |";
        for (const auto& ext : f.extensions) filter += " *." + ext;
        args.push_back(filter);
    }
    return args;
}

std::optional<std::filesystem::path> FileDialog::show_open() const { return show(*this, false); }
std::optional<std::filesystem::path> FileDialog::show_save() const { return show(*this, true); }

}  // namespace kestova::storage
