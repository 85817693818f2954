#pragma once
// The per-user data directory shared by the program and the plug-in, the atomic write every
// settings and preset file goes through, and loading, saving and rejecting settings.json.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "domain/rack_error.hpp"
#include "json_core/result.hpp"
#include "result_core/result.hpp"
#include "storage/stored_settings.hpp"

namespace sync_core {
template <class T>
class Receiver;
template <class T>
class Sender;
}  // namespace sync_core

namespace kestova::storage::settings_store {

using domain::RackError;

inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view REJECTED_FILE_NAME = "settings.rejected.json";

// The account's home folder: HOME when it is an absolute path, else the home the password
// database gives the real user id when that is absolute; none when neither does.
std::optional<std::filesystem::path> home_directory();

// The password database's home folder of the real user id, when it has an absolute one.
std::optional<std::filesystem::path> account_home();

// Base folder, then "Vorlek Software", then "Kestova". The base is KESTOVA_DATA_HOME when it is
// an absolute path, else XDG_DATA_HOME when absolute, else <home_directory()>/.local/share, else
// (no home at all) "/.local/share"; never the working directory. Read from the environment and
// the password database on every call; nothing is created.
std::filesystem::path data_home();

// A write's outcome: done, or the error that stopped it.
using WriteResult = result_core::Result<void, RackError>;

// The target holds either its old content or all of the new bytes. Each call writes its own
// temporary file beside the target (its name ends in ".writing"), so two writers, in this process
// or another, never rename each other's half-written file. The file is flushed to the disk before
// the rename and the folder after it. Temporary files left in the folder by processes that no
// longer run (a save killed mid-write) are removed first. Errors: Io "create" (parent folder) or
// Io "save" (target path) after the temporary file was removed again.
WriteResult atomic_write(const std::filesystem::path& target, std::string_view bytes);

// The temporary name a write to target uses: the last extension replaced by
// "<pid>-<n>.writing" (settings.json -> settings.<pid>-<n>.writing).
std::filesystem::path temporary_path(const std::filesystem::path& target, unsigned long sequence);

// The defaults when settings.json does not exist (nothing is created); Io "read" on any other
// read failure and on text the reader rejects; SettingsSchema for a version other than 1.
json_core::Result<StoredSettings, RackError> load();
json_core::Result<StoredSettings, RackError> load_from(const std::filesystem::path& directory);

// Creates the data directory and writes settings.json atomically.
WriteResult save(const StoredSettings& settings);
WriteResult save_to(const std::filesystem::path& directory, const StoredSettings& settings);

// Moves settings.json aside under the first free rejected name, never replacing a file kept by
// an earlier launch; returns the new path. An Io "move" error when all names are taken.
// How many rejected settings files are kept side by side at most.
inline constexpr unsigned kMaxRejectedFiles = 100;
// "settings.rejected.json" for attempt 1, "settings.rejected-{attempt}.json" after it.
std::string rejected_file_name(unsigned attempt);
json_core::Result<std::filesystem::path, RackError> reject_file();
json_core::Result<std::filesystem::path, RackError> reject_file_in(const std::filesystem::path& directory);

// What the settings writer thread does with each snapshot.
using SaveFunction = std::function<WriteResult(const StoredSettings&)>;

// Runs the save; an exception escaping it becomes a failed write of settings.json (its text, or
// "unexpected failure"), never the end of the program.
WriteResult guarded_save(const SaveFunction& save, const StoredSettings& settings);

// The settings writer's thread body: waits for snapshots, keeps only the newest of those already
// queued, saves it through guarded_save, and sends a failure's display text back without waiting
// (dropped when 8 are pending). Ends when the snapshot queue is closed and drained.
void writer_loop(sync_core::Receiver<StoredSettings>& snapshots, sync_core::Sender<std::string>& errors,
                 const SaveFunction& save_function);

}  // namespace kestova::storage::settings_store
