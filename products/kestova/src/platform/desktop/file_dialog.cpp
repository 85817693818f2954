#include "platform/desktop/file_dialog.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/desktop/process.hpp"

namespace kestova::platform::desktop {

namespace {
constexpr const char* kDialogProgram = "zenity";

std::optional<std::filesystem::path> show(const FileDialog& dialog, bool save) {
    const auto out = desktop::run_capture(kDialogProgram, dialog.arguments(save));
    // Exit 1 is a cancel; any other failure also chooses nothing.
    if (!out || !out->exit_code || *out->exit_code != 0) return std::nullopt;
    std::string path = out->standard_output;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (path.empty()) return std::nullopt;
    return std::filesystem::path(path);
}
}  // namespace

std::vector<std::string> FileDialog::arguments(bool save) const {
    std::vector<std::string> args{"--file-selection"};
    if (save) args.emplace_back("--save");
    args.push_back("--title=" + title);
    // zenity takes the starting folder from --filename: a save dialog's proposed name is put in
    // it, an open dialog's folder ends in a slash so that no file is preselected.
    if (save && proposed_name) {
        args.push_back("--filename=" + (folder ? (*folder / *proposed_name).string() : *proposed_name));
    } else if (folder) {
        args.push_back("--filename=" + (*folder / "").string());
    }
    for (const FileFilter& f : filters) {
        std::string filter = "--file-filter=" + f.name + " |";
        for (const auto& ext : f.extensions) filter += " *." + ext;
        args.push_back(filter);
    }
    return args;
}

std::optional<std::filesystem::path> FileDialog::show_open() const { return show(*this, false); }
std::optional<std::filesystem::path> FileDialog::show_save() const { return show(*this, true); }

bool FileDialog::program_found() {
    // The search posix_spawnp makes: PATH, or the system's default when it is unset.
    const char* env = std::getenv("PATH");
    const std::string_view path = env ? env : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view dir = path.substr(start, end - start);
        const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / kDialogProgram;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace kestova::platform::desktop
