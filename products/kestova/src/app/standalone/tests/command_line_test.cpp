// Runs the built program as a child process and checks its output streams and exit status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestova/version.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestova-cli-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override { fs::remove_all(dir_); }

    Outcome run(const std::vector<std::string>& args) {
        const std::string program = std::string(KESTOVA_BUILD_DIR) + "/kestova";
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // No display: every form that opens the window then reports that it could not start.
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            const std::string_view kv = *e;
            if (kv.starts_with("DISPLAY=") || kv.starts_with("WAYLAND_DISPLAY=") || kv.starts_with("SDL_VIDEODRIVER="))
                continue;
            env_text.emplace_back(kv);
        }
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        Outcome r;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "could not start " << program;
            return r;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    fs::path dir_;
};

constexpr const char* kHelp =
    "Kestova\n\nUsage: kestova [--acceptance-smoke --output-dir <directory> | --version | --help]\n";
constexpr const char* kUsage = "Usage: kestova --acceptance-smoke --output-dir <existing-directory>\n";
constexpr const char* kNoWindow =
    "Kestova could not start: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";

TEST_F(CommandLine, EveryFormOfTheArguments) {
    const std::string out = (dir_ / "out").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, kHelp, ""},
        {{"--version"}, 0, "kestova " + std::string(kestova::kProjectVersion) + "\n", ""},
        // Anything else opens the window, which needs a display.
        {{}, 1, "", kNoWindow},
        {{"--help", "x"}, 1, "", kNoWindow},
        {{"--version", "--help"}, 1, "", kNoWindow},
        {{"--HELP"}, 1, "", kNoWindow},
        {{"--has-window"}, 1, "", kNoWindow},
        {{"--output-dir", out}, 1, "", kNoWindow},
        // Misused acceptance option.
        {{"--acceptance-smoke"}, 2, "", kUsage},
        {{"--acceptance-smoke", "--output-dir"}, 2, "", kUsage},
        {{"--acceptance-smoke", "--output-dir", out, "extra"}, 2, "", kUsage},
        {{"--acceptance-smoke", "--out-dir", out}, 2, "", kUsage},
        {{"--acceptance-smoke", "--help", out}, 2, "", kUsage},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(r.out, c.out) << label;
        if (c.err == kNoWindow) {
            // The window system's own probing may say more before our line; ours ends the output.
            EXPECT_TRUE(r.err.ends_with(c.err)) << label << r.err;
        } else {
            EXPECT_EQ(r.err, c.err) << label;
        }
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

TEST_F(CommandLine, AcceptanceRenderPrintsTheReport) {
    const fs::path out = dir_ / "out";
    const Outcome r = run({"--acceptance-smoke", "--output-dir", out.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, slurp(out / "report.json"));
    EXPECT_EQ(r.out.rfind("{\n  \"audible\": true,\n  \"frames\": 261818,\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.out.find('\n', r.out.size() - 2), r.out.size() - 1);  // a single final line feed
    EXPECT_EQ(fs::file_size(out / "preview.f32le"), 2094544u);
}

TEST_F(CommandLine, AcceptanceIntoAMissingDirectoryFailsAndWritesNothing) {
    const fs::path missing = dir_ / "missing";
    const Outcome r = run({"--acceptance-smoke", "--output-dir", missing.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Kestova acceptance smoke failed: output directory does not exist: " + missing.string() + "\n");
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
