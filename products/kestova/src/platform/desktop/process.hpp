// Starting desktop helper programs (the file dialog, the folder opener) as child processes.
// Programs are always started from an argument vector through posix_spawnp, never through a
// shell, so no rig name or folder name can become part of a command.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "result_core/result.hpp"

namespace kestova::platform::desktop {

struct Child {
    int pid = -1;
    int stdout_fd = -1;  // read end of the child's standard output, or -1 when not captured
};

// The started child, or the errno of a failed start.
using SpawnResult = result_core::Result<Child, int>;

// Starts `program` (looked up on PATH) with `args`; with capture_stdout its standard output
// goes to a pipe, otherwise it inherits ours.
SpawnResult spawn(const std::string& program, const std::vector<std::string>& args, bool capture_stdout);

// Waits for the child to end. None when the wait itself fails. A child ended by a signal
// reports 128 + the signal number, as shells do.
std::optional<int> wait_exit(int pid);

struct RunOutput {
    std::optional<int> exit_code;  // none when the wait failed
    std::string standard_output;
};

// Starts the program, reads its whole standard output and waits for it. A failure is the errno
// of a failed start.
result_core::Result<RunOutput, int> run_capture(const std::string& program, const std::vector<std::string>& args);

}  // namespace kestova::platform::desktop
