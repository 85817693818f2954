#pragma once
// Saves settings snapshots on the background thread "kestova-settings", so that the interface
// thread never waits for the disk. Bursts collapse into one save of the newest snapshot; save
// failures come back as display texts.

#include <optional>
#include <string>

#include "result_core/result.hpp"
#include "sync_core/channel.hpp"
#include "storage/settings_store.hpp"
#include "storage/stored_settings.hpp"
#include "sync_core/named_thread.hpp"

namespace kestova::storage {

inline constexpr std::size_t SETTINGS_SNAPSHOT_CAPACITY = 32;
inline constexpr std::size_t SETTINGS_ERROR_CAPACITY = 8;
inline constexpr const char* SETTINGS_THREAD_NAME = "kestova-settings";

class SettingsWriter {
public:
    // Saves with settings_store::save.
    SettingsWriter();
    // Saves with the given function (tests slow it down or count its calls).
    explicit SettingsWriter(settings_store::SaveFunction save_function);
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;
    // Stops the writer (its newest pending snapshot is still saved).
    ~SettingsWriter();

    // Starts the thread when idle, then queues a copy (waiting while 32 are queued). Fails with
    // the system's description when the thread cannot start (the writer stays idle), or with
    // "sending on a closed channel" when the thread has ended.
    result_core::Result<void, std::string> submit(const StoredSettings& settings);

    // The oldest unread failure text; none while idle. Never waits.
    std::optional<std::string> take_error();

    // Closes the snapshot queue, joins the thread (after it saved what was queued) and discards
    // unread failure texts. The next submit starts a new thread.
    void stop();

    bool running() const { return thread_.joinable(); }

private:
    settings_store::SaveFunction save_function_;
    sync_core::Sender<StoredSettings> snapshots_;
    sync_core::Receiver<std::string> errors_;
    sync_core::NamedThread thread_;
};

}  // namespace kestova::storage
