/*
 * Shows one file dialog at a time on a background thread and hands the request and chosen path
 * back through a future that the UI thread polls.
 */
#include "app/core/file_dialog_worker.hpp"

namespace kestova::app::core {

bool FileDialogWorker::start(FileDialogRequest request, DialogFunction dialog, std::function<void()> wake) {
    if (open() || !dialog) return false;
    auto future = run_in_background<FileDialogOutcome>(
        [request = std::move(request), dialog = std::move(dialog)]() mutable {
            FileDialogOutcome outcome{std::move(request), std::nullopt};
            try {
                outcome.path = dialog();
            } catch (...) {
                // A dialog that failed chose nothing.
            }
            return outcome;
        },
        std::move(wake));
    if (!future) return false;
    result_ = std::move(*future);
    return true;
}

std::optional<FileDialogOutcome> FileDialogWorker::poll() {
    if (!result_.valid() || result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    // Taking the result leaves the future invalid, so open turns false and another dialog may
    // start.
    return result_.get();
}

}  // namespace kestova::app::core
