#include "platform/desktop/folder_opener.hpp"

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/desktop/process.hpp"
#include "storage/preset_bank.hpp"

namespace kestova::platform::desktop {

namespace fs = std::filesystem;

namespace {

std::mutex g_folder_error_mutex;
std::optional<std::string> g_folder_error;
int g_folder_openers_running = 0;  // under g_folder_error_mutex

}  // namespace

std::string exit_status_text(unsigned int code) {
    char buf[32];
    if (code & 0x80000000u) std::snprintf(buf, sizeof buf, "exit code: 0x%x", code);
    else std::snprintf(buf, sizeof buf, "exit code: %u", code);
    return buf;
}

domain::RackError spawn_error(const fs::path& folder, std::string_view program, int os_error) {
    return domain::RackError::io_with_detail(
        domain::IoOperation::Open, folder,
        "the desktop could not start `" + std::string(program) + "`: " + domain::os_error_text(os_error));
}

result_core::Result<void, domain::RackError> open_folder() {
    const fs::path folder = storage::preset_bank::presets_folder();
    if (auto made = storage::preset_bank::create_presets_folder(); !made) return std::move(made).error();
    const std::string program(kFolderOpener);
    SpawnResult started = spawn(program, {folder.native()}, false);
    if (!started) return spawn_error(folder, program, started.error());

    // A detached watcher waits for the file manager and turns a failed exit into the pending
    // error that the application collects on its next frame.
    // The watcher counts itself running until its answer is recorded, so that a caller can
    // tell "exited well" from "not exited yet".
    const int pid = started->pid;
    {
        std::lock_guard<std::mutex> lock(g_folder_error_mutex);
        ++g_folder_openers_running;
    }
    try {
        std::thread watcher([pid, program, display = domain::path_display_text(folder)] {
            const std::optional<int> code = wait_exit(pid);
            std::lock_guard<std::mutex> lock(g_folder_error_mutex);
            --g_folder_openers_running;
            if (!code || *code == 0) return;
            g_folder_error = "Could not open " + display + ": " + program + " exited with " +
                             exit_status_text(static_cast<unsigned int>(*code));
        });
        watcher.detach();
    } catch (const std::system_error& e) {
        // The file manager runs on; without a watcher its exit is simply not reported.
        std::lock_guard<std::mutex> lock(g_folder_error_mutex);
        --g_folder_openers_running;
        return domain::RackError::io(domain::IoOperation::Open, folder, e.code());
    }
    return {};
}

int folder_openers_running() {
    std::lock_guard<std::mutex> lock(g_folder_error_mutex);
    return g_folder_openers_running;
}

std::optional<std::string> take_folder_error() {
    std::lock_guard<std::mutex> lock(g_folder_error_mutex);
    std::optional<std::string> taken = std::move(g_folder_error);
    g_folder_error.reset();
    return taken;
}

}  // namespace kestova::platform::desktop
