/*
 * Starts programs with a chosen environment and chosen output targets, and reports how they ended.
 * run_to_end joins the pieces: it spawns with both streams sent to files, waits, then reads the
 * files back. A caller of spawn itself gets a bare pid and has to reap it.
 */
#include "testkit/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iterator>

extern char** environ;

namespace testkit {

std::vector<std::string> environment_with(const std::map<std::string, std::string>& set,
                                          const std::vector<std::string>& drop,
                                          const std::vector<std::string>& drop_prefixes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        const bool dropped =
            set.count(key) || std::find(drop.begin(), drop.end(), key) != drop.end() ||
            std::any_of(drop_prefixes.begin(), drop_prefixes.end(), [&](const auto& p) { return key.starts_with(p); });
        if (!dropped) env.push_back(kv);
    }
    // Inherited values of these keys were left out above, so each key appears once: A=0 with A set
    // to 1 leaves just A=1. A key in both `set` and `drop` ends up set.
    for (const auto& [k, v] : set) env.push_back(k + "=" + v);
    return env;
}

// `cmd` needs at least the program's name, because argv[0] is what gets looked up and run.
pid_t spawn(const std::vector<std::string>& cmd, const std::vector<std::string>& env, const SpawnOutput& output) {
    std::vector<char*> argv, envp;
    for (const auto& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const int flags = O_WRONLY | O_CREAT | (output.append ? O_APPEND : O_TRUNC);
    const auto open_as = [&](int fd, const std::filesystem::path& file) {
        posix_spawn_file_actions_addopen(&fa, fd, file.empty() ? "/dev/null" : file.c_str(), flags, 0644);
    };
    if (output.out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, output.out_fd, 1);
    else open_as(1, output.out);
    // One file for both streams is opened once and shared. Two separate opens would keep their own
    // offsets, and without append the streams would overwrite each other.
    if (!output.err.empty() && output.err == output.out) posix_spawn_file_actions_adddup2(&fa, 1, 2);
    else open_as(2, output.err);
    if (output.fd3 >= 0) posix_spawn_file_actions_adddup2(&fa, output.fd3, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t hangup;
    sigemptyset(&hangup);
    sigaddset(&hangup, SIGHUP);
    // An ignored signal stays ignored across exec, so a test run under nohup would otherwise pass
    // its deafness to SIGHUP on to the program.
    posix_spawnattr_setsigdefault(&attr, &hangup);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

Ran run_to_end(const std::vector<std::string>& cmd, const std::vector<std::string>& env,
               const std::filesystem::path& dir) {
    Ran r;
    const std::filesystem::path out = dir / "stdout", err = dir / "stderr";
    // Files, unlike pipes, cannot fill up and block a talkative program while nobody reads.
    const pid_t pid = spawn(cmd, env, {.out = out, .err = err});
    if (pid <= 0) return r;
    r.started = true;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit status 3 gives 3; death by a signal gives -1, with `started` still true.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string child_state(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped, so asking again gives the same answer and a later
    // waitpid still works.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return "not a child";
    // With WNOHANG the call also succeeds when the child has not ended, and si_pid stays 0.
    if (info.si_pid == 0) return "still runs";
    return (info.si_code == CLD_EXITED ? "exited with status " : "ended by signal ") + std::to_string(info.si_status);
}

}  // namespace testkit
