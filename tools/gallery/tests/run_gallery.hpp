// Runs the built gallery program as a user would, for the tests that check its output files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace kestova::gallery::test {

inline const std::string kProgram = std::string(KESTOVA_BUILD_DIR) + "/kestova-gallery";

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the gallery with the arguments; stdout and stderr go through files.
inline Outcome run_gallery(const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kestova-gallery-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
    std::vector<std::string> all{kProgram};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome r;
    if (posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    auto slurp = [](const std::string& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// A file name in the temporary folder, unique to this test process.
inline std::string temp_file(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("kestova-" + std::to_string(getpid()) + "-" + name)).string();
}

}  // namespace kestova::gallery::test
