// Runs the built program as a child process and checks its output streams and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestova/version.hpp"
#include "testkit/spawn.hpp"

namespace {

namespace fs = std::filesystem;

using Outcome = testkit::Ran;
using testkit::slurp;

// Each test gets its own scratch directory, which also serves as the child's working directory.
// The test name and process id in its path keep tests running side by side in separate processes
// from sharing files.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestova-cli-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed earlier run with the same process id could have left files here, and the
        // emptiness check on "out" would then fail.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Takes only the arguments; the program path is put in front as the first entry. A child that
    // cannot be started is recorded as a test failure here, and the outcome is still returned, so
    // the caller's own checks run as well.
    Outcome run(const std::vector<std::string>& args) {
        const std::string program = std::string(KESTOVA_BUILD_DIR) + "/kestova";
        std::vector<std::string> cmd{program};
        cmd.insert(cmd.end(), args.begin(), args.end());
        // No display: every form that opens the window then reports that it could not start.
        const Outcome r = testkit::run_to_end(
            cmd, testkit::environment_with({}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}), dir_);
        if (!r.started) ADD_FAILURE() << "could not start " << program;
        return r;
    }

    fs::path dir_;
};

constexpr const char* kHelp =
    "Kestova\n\nUsage: kestova [--acceptance-smoke --output-dir <directory> | --version | --help]\n";
constexpr const char* kUsage = "Usage: kestova --acceptance-smoke --output-dir <existing-directory>\n";
// This text is only right while both display variables are unset, which is why run() strips them
// from the child's environment.
constexpr const char* kNoWindow =
    "Kestova could not start: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";

TEST_F(CommandLine, EveryFormOfTheArguments) {
    const std::string out = (dir_ / "out").string();
    // The expected status separates three outcomes: 0 for a form that did its work, 1 for a start
    // that failed, 2 for an acceptance option used wrongly.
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
        // Both sides are compared by content, since c.err is a std::string.
        if (c.err == kNoWindow) {
            // The window system's own probing may say more before our line; ours ends the output.
            EXPECT_TRUE(r.err.ends_with(c.err)) << label << r.err;
        } else {
            EXPECT_EQ(r.err, c.err) << label;
        }
    }
    // No row holds the complete, valid acceptance form, so nothing may have been written, even by
    // the rows that name this directory.
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

TEST_F(CommandLine, AcceptanceRenderPrintsTheReport) {
    const fs::path out = dir_ / "out";
    const Outcome r = run({"--acceptance-smoke", "--output-dir", out.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The report goes to standard output and to the file, and the two must match byte for byte.
    EXPECT_EQ(r.out, slurp(out / "report.json"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.out.rfind("{\n  \"audible\": true,\n  \"frames\": 261818,\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    // The search starts at the second-last character: output ending in two line feeds would give
    // size - 2 and fail.
    EXPECT_EQ(r.out.find('\n', r.out.size() - 2), r.out.size() - 1);  // a single final line feed
    // 261818 frames times 8 bytes is 2094544, which is two 4-byte samples per frame. A change to
    // the frame count in the report has to change this number too.
    EXPECT_EQ(fs::file_size(out / "preview.f32le"), 2094544u);
}

TEST_F(CommandLine, AcceptanceIntoAMissingDirectoryFailsAndWritesNothing) {
    const fs::path missing = dir_ / "missing";
    const Outcome r = run({"--acceptance-smoke", "--output-dir", missing.string()});
    // The arguments are well formed here, so the status is 1 for a failed run and not 2 for wrong
    // usage.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Kestova acceptance smoke failed: output directory does not exist: " + missing.string() + "\n");
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
