/*
 * Runs settings saves on a background thread that submit starts on demand and stop ends. Snapshots
 * go to writer_loop over one channel, and failure texts come back over another that take_error
 * polls. Being idle means the thread is not joinable, so a stopped writer starts again with the
 * next submit.
 */
#include "storage/settings_writer.hpp"

#include <system_error>

namespace kestova::storage {

SettingsWriter::SettingsWriter() : SettingsWriter([](const StoredSettings& s) { return settings_store::save(s); }) {}

SettingsWriter::SettingsWriter(settings_store::SaveFunction save_function) : save_function_(std::move(save_function)) {}

SettingsWriter::~SettingsWriter() { stop(); }

result_core::Result<void, std::string> SettingsWriter::submit(const StoredSettings& settings) {
    if (!running()) {
        auto [snapshot_tx, snapshot_rx] = sync_core::make_channel<StoredSettings>(SETTINGS_SNAPSHOT_CAPACITY);
        auto [error_tx, error_rx] = sync_core::make_channel<std::string>(SETTINGS_ERROR_CAPACITY);
        // The thread owns the receiving end of the snapshots and the sending end of the errors.
        auto ends = std::make_shared<std::pair<sync_core::Receiver<StoredSettings>, sync_core::Sender<std::string>>>(
            std::move(snapshot_rx), std::move(error_tx));
        try {
            thread_ = sync_core::NamedThread(SETTINGS_THREAD_NAME, [ends, save = save_function_]() {
                settings_store::writer_loop(ends->first, ends->second, save);
            });
        } catch (const std::system_error& e) {
            return e.code().message();
        }
        // Stored only once the thread exists, so a failed start leaves both members untouched.
        snapshots_ = std::move(snapshot_tx);
        errors_ = std::move(error_rx);
    }
    if (!snapshots_.send(settings)) return std::string("sending on a closed channel");
    return {};
}

std::optional<std::string> SettingsWriter::take_error() {
    if (!running()) return std::nullopt;
    return errors_.try_recv();
}

void SettingsWriter::stop() {
    // Must come before the join: writer_loop ends only when its queue is closed and drained, so
    // joining first would wait forever.
    snapshots_.reset();
    thread_.join();
    thread_ = sync_core::NamedThread();
    errors_.reset();
}

}  // namespace kestova::storage
