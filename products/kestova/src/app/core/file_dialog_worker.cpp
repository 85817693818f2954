#include "app/core/file_dialog_worker.hpp"

#include <system_error>
#include <thread>

namespace kestova::app::core {

bool FileDialogWorker::start(FileDialogRequest request, DialogFunction dialog, std::function<void()> wake) {
    if (open() || !dialog) return false;
    std::promise<FileDialogOutcome> promise;
    std::future<FileDialogOutcome> future = promise.get_future();
    try {
        std::thread([promise = std::move(promise), request = std::move(request), dialog = std::move(dialog),
                     wake = std::move(wake)]() mutable {
            FileDialogOutcome outcome{std::move(request), std::nullopt};
            try {
                outcome.path = dialog();
            } catch (...) {
                // A dialog that failed chose nothing.
            }
            promise.set_value(std::move(outcome));
            if (wake) wake();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    result_ = std::move(future);
    return true;
}

std::optional<FileDialogOutcome> FileDialogWorker::poll() {
    if (!result_.valid() || result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    return result_.get();
}

}  // namespace kestova::app::core
