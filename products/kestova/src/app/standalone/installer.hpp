// Copies the plug-in bundle that a packaged build carries next to the program into the user's
// VST3 folder, so that hosts find it. Safe against other installations (only a folder carrying
// our ownership marker is replaced), against two programs starting at once (an exclusive lock),
// and against an interrupted copy (staging folder and a swap that is completed on the next run).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "result_core/result.hpp"

namespace kestova::app::standalone::installer {

inline constexpr std::string_view kProductName = "kestova";
inline constexpr std::string_view kInstrumentName = "Kestova";

inline constexpr std::string_view kIncompleteText = "The packaged VST3 bundle is incomplete.";
inline constexpr std::string_view kRedirectedText = "The VST3 installation path is redirected.";
inline constexpr std::string_view kForeignText =
    "Another installation owns this VST3 folder. Remove the existing plug-in with its installer "
    "and reopen the Store app.";
inline constexpr std::string_view kNonRegularText = "Unexpected non-regular VST3 bundle entry.";
inline constexpr std::string_view kInvalidNameText = "Invalid packaged instrument name.";
inline constexpr std::string_view kNoPackageText = "Could not locate the installed Store package.";
inline constexpr std::string_view kNoVst3FolderText = "Could not locate your VST3 folder.";

inline constexpr std::string_view kManifestSchema = "vorlek.vst3-bundle.v1";
inline constexpr std::string_view kManifestPlatform = "linux";
inline constexpr std::string_view kMarkerName = ".vorlek-store-install";
inline constexpr std::string_view kLockName = ".install.lock";
inline constexpr std::string_view kPreviousName = ".previous-contents";
inline constexpr std::string_view kStagingPrefix = ".store-";

// Done, or the text of what stopped the step.
using InstallResult = result_core::Result<void, std::string>;

// Whether this build installs the bundle at all.
bool enabled_in_build();

// <home>/.vst3, the home as the data folder finds it (HOME, else the password database); none
// when the account has no home.
std::optional<std::filesystem::path> user_vst3_folder();

// The build's own entry point: success when the installed bundle is in place (or the build does
// not install), otherwise a note for the user. Source: <program folder>/plugins/<Name>.vst3,
// target: $HOME/.vst3/<Name>.vst3.
InstallResult install_packaged_vst3(std::string_view product_name, std::string_view instrument_name);

// The installation itself with explicit folders (also what the tests drive).
InstallResult install_bundle(std::string_view product_name, std::string_view instrument_name,
                             const std::filesystem::path& program_folder, const std::filesystem::path& vst3_folder);

enum class PathState { Absent, Present };
// The path's state, or the text of why it is neither absent nor plainly present.
using PathCheck = result_core::Result<PathState, std::string>;
// Absent when the path does not exist; present when it exists and is no symbolic link; a
// symbolic link is refused as redirected; other failures are returned as their text.
PathCheck check_path(const std::filesystem::path& path);

enum class Ownership { NotPresent, Ours };
using OwnershipCheck = result_core::Result<Ownership, std::string>;
OwnershipCheck check_ownership(const std::filesystem::path& contents, std::string_view marker);

// Copies regular files and folders; a symbolic link anywhere stops the copy.
InstallResult copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination);

std::string note_from_error(std::string_view error);

}  // namespace kestova::app::standalone::installer
