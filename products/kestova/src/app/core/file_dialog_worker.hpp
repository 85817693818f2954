// The file dialogs of the rig and cabinet commands, each shown on a thread of its own so the
// window keeps drawing and its controls stay usable while the user chooses a file; and the one
// way both hosts run such slow work (a bank listing too) in the background.
//
// Threads: start, open and poll run on the UI thread. The dialog function runs on a detached
// worker and must touch nothing of the application: it gets what it needs by copy, and its
// result reaches the UI thread through the future only. The worker calls `wake` (which must be
// callable from any thread) once the dialog has closed. A worker whose owner went away finishes
// on its own and its result is dropped with the future's shared state.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "domain/rack_state.hpp"

namespace kestova::app::core {

// Shown when the dialog program cannot be found.
inline constexpr std::string_view kNoDialogProgramText = "File dialogs need zenity (package zenity)";

enum class FileDialogKind : std::uint8_t { ImportRig, ExportRig, CabinetIr };

// What the command asked for, kept until its dialog closes: an export writes the rig as it was
// when it was asked for, whatever is edited while the dialog is open.
struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::ImportRig;
    std::string rig_name;
    domain::RackState rack;
};

struct FileDialogOutcome {
    FileDialogRequest request;
    std::optional<std::filesystem::path> path;  // none: cancelled
};

using DialogFunction = std::function<std::optional<std::filesystem::path>()>;

// Runs `body` on a detached thread of its own; its result (or, when it throws, `T{}`) comes back
// through the future, and `wake` is called once it is there. None when no thread could start.
template <class T>
std::optional<std::future<T>> run_in_background(std::function<T()> body, std::function<void()> wake) {
    std::promise<T> promise;
    std::future<T> future = promise.get_future();
    try {
        std::thread([promise = std::move(promise), body = std::move(body), wake = std::move(wake)]() mutable {
            T result{};
            try {
                result = body();
            } catch (...) {
                // Work that failed gave nothing.
            }
            promise.set_value(std::move(result));
            if (wake) wake();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return future;
}

// One dialog at a time.
class FileDialogWorker {
public:
    // Starts the dialog unless one is open. False when one is open or no thread could start.
    bool start(FileDialogRequest request, DialogFunction dialog, std::function<void()> wake);
    bool open() const { return result_.valid(); }
    // Without waiting: the outcome once the dialog has closed, else none.
    std::optional<FileDialogOutcome> poll();

private:
    std::future<FileDialogOutcome> result_;
};

}  // namespace kestova::app::core
