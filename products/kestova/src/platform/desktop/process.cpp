/*
 * Starts a child from an argument vector, optionally with its standard output on a pipe, and
 * collects how it ended. run_capture chains the steps: spawn, read to end of file, close, then
 * wait_exit. Reading comes before waiting because a child that fills the pipe blocks until someone
 * reads, and so would never exit. Whoever calls spawn directly takes over the returned descriptor
 * and must reap the pid.
 */
#include "platform/desktop/process.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestova::platform::desktop {

SpawnResult spawn(const std::string& program, const std::vector<std::string>& args, bool capture_stdout) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipe_fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture_stdout) {
        if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
            const int err = errno;
            posix_spawn_file_actions_destroy(&actions);
            return SpawnResult::failure(err);
        }
        // The copy made by dup2 has no close-on-exec flag, so the child keeps standard output
        // while both original pipe ends close at exec.
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or the read loop in run_capture would never see end of
    // file.
    if (capture_stdout) close(pipe_fds[1]);
    if (rc != 0) {
        if (capture_stdout) close(pipe_fds[0]);
        return SpawnResult::failure(rc);
    }
    return Child{pid, capture_stdout ? pipe_fds[0] : -1};
}

std::optional<int> wait_exit(int pid) {
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, 0);
        if (r == pid) break;
        if (r < 0 && errno == EINTR) continue;
        return std::nullopt;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return std::nullopt;
}

result_core::Result<RunOutput, int> run_capture(const std::string& program, const std::vector<std::string>& args) {
    SpawnResult started = spawn(program, args, true);
    if (!started) return started.error();
    RunOutput out;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(started->stdout_fd, buf, sizeof buf);
        if (n > 0) {
            out.standard_output.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(started->stdout_fd);
    out.exit_code = wait_exit(started->pid);
    return out;
}

}  // namespace kestova::platform::desktop
