// Starting a built program from a test: the environment it is given (this process's, with the
// test's own variables in place of any of the same name and the ones it must not inherit left
// out), and the process started with its output in files of the test's.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testkit {

// This process's environment, without the variables named in `drop` or starting with one of
// `drop_prefixes`, and with `set` in place of any of the same name.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& set,
                                          const std::vector<std::string>& drop = {},
                                          const std::vector<std::string>& drop_prefixes = {});

// Where a started program's output goes: a file each (the same one for both, when they name
// it), /dev/null for an empty path, or a pipe of the caller's as its standard output; and a pipe
// or file of the caller's as descriptor 3.
struct SpawnOutput {
    std::filesystem::path out{}, err{};
    bool append = false;  // the files are added to, not started afresh
    int out_fd = -1;      // in place of `out`
    int fd3 = -1;
};

// Starts cmd[0] (looked up on PATH when it has no slash) with `cmd` as its arguments and `env`
// as its environment. The program starts with the hangup signal's default, as one started from
// a terminal does, even when the test runs under nohup. Its process id, or -1.
pid_t spawn(const std::vector<std::string>& cmd, const std::vector<std::string>& env, const SpawnOutput& output);

// What a program run to its end gave: whether it started, its exit status (-1 when it did not
// exit) and what it wrote on its standard output and standard error.
struct Ran {
    bool started = false;
    int status = -1;
    std::string out, err;
};

// Runs `cmd` as `spawn` does and waits for its end; its output goes through the files "stdout"
// and "stderr" in `dir`, which must exist.
Ran run_to_end(const std::vector<std::string>& cmd, const std::vector<std::string>& env,
               const std::filesystem::path& dir);

// Whether a child started by `spawn` still runs, or how it ended ("exited with status 1", "ended
// by signal 9"), for a failure's message; the child is left to be reaped by its owner.
std::string child_state(pid_t pid);

// The whole text of a file; empty when it cannot be read.
std::string slurp(const std::filesystem::path& file);

}  // namespace testkit
