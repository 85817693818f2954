/*
 * Compiles a German UTF-8 locale into a folder by running localedef, and returns an empty string
 * or the reason it failed. The tool's messages go to a log in the same folder, which is quoted
 * when no locale came out.
 */
#include "testkit/comma_locale.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern char** environ;

namespace testkit {

std::string make_comma_locale(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder.string() + ": " + ec.message();
    const fs::path log = folder / "localedef.log";
    const std::string out = (folder / kCommaLocale).string();
    std::vector<std::string> args{"localedef", "-i", "de_DE", "-f", "UTF-8", out};
    std::vector<char*> argv;
    // These pointers reach into the strings of args, which must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to follow the open of descriptor 1, which it copies; both streams then share one file
    // offset.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, "localedef", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawnp returns its error number, so the text comes from rc, not errno.
    if (rc != 0) return std::string("localedef could not be started: ") + std::strerror(rc);
    int status = 0;
    // A signal can interrupt the wait; going on early would read a half-written log and leave the
    // child unreaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream in(log);
    const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // localedef exits with 1 for warnings that still leave a whole locale behind.
    if (!fs::exists(fs::path(out) / "LC_NUMERIC"))
        return "localedef made no " + std::string(kCommaLocale) + " (package locales, scripts/install-deps): " + said;
    return {};
}

}  // namespace testkit
