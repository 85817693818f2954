// The rack harness as a user runs it: its accessibility dump, a gesture script with each frame's
// actions applied by the real application, its frames against golden images, the window's
// Space shortcut, and its window under Xvfb answering a synthetic click on a power switch.
#include "rack_harness/harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "ecomp_testkit/harness.hpp"
#include "testkit/x_input.hpp"
#include "ecomp_testkit/golden_image.hpp"
#include "testkit/required.hpp"
#include "testkit/wait.hpp"
#include "testkit/xvfb.hpp"

extern char** environ;

namespace kestova::rack_harness {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gui_core::AccessRole;

const std::string kProgram = std::string(KESTOVA_BUILD_DIR) + "/kestova-rack-harness";

struct Outcome {
    int status = -1;
    std::string out, err;
};

fs::path temp_dir() {
    const fs::path dir = fs::temp_directory_path() / ("kestova-rack-harness-test-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    return dir;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Outcome run_program(const std::vector<std::string>& args) {
    const fs::path dir = temp_dir();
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
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

int count_lines(const std::string& text, std::string_view needle) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.find(needle) != std::string::npos;
    return n;
}

TEST(RackHarness, DumpShowsTheDefaultRigWithEveryModule) {
    const Outcome r = run_program({"--a11y"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_lines(r.out, "\"value\":\"6 of 16 active\""), 1) << r.out;
    EXPECT_EQ(count_lines(r.out, " power\""), 16) << r.out;
    EXPECT_EQ(count_lines(r.out, "\"name\":\"All 16 loaded\",\"value\":null,\"toggled\":null,\"disabled\":true"), 1);
    EXPECT_EQ(count_lines(r.out, "\"name\":\"Clean\",\"value\":null,\"toggled\":true"), 1);  // the default rig's chip
}

TEST(RackHarness, AScriptedClickIsAppliedByTheApplication) {
    const fs::path script = temp_dir() / "power.txt";
    std::ofstream(script) << "click \"Noise Gate power\"\n";
    const Outcome r = run_program({"--script", script.string(), "--a11y"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto off = r.out.find(" SetModuleEnabled gate false\n");
    const auto select = r.out.find(" SelectModule gate\n");
    ASSERT_NE(off, std::string::npos) << r.out;
    EXPECT_LT(off, select);
    // Both in the same frame, numbered at the start of the line.
    const auto line_start = r.out.rfind('\n', off);
    const std::string frame = r.out.substr(line_start + 1, off - line_start - 1);
    EXPECT_NE(r.out.find(frame + " SelectModule gate\n"), std::string::npos) << r.out;
    EXPECT_EQ(count_lines(r.out, "\"value\":\"5 of 16 active\""), 1) << r.out;
}

TEST(RackHarness, BadInputIsRefused) {
    EXPECT_EQ(run_program({"--lang"}).status, 2);
    EXPECT_EQ(run_program({"--what"}).status, 2);
    const fs::path script = temp_dir() / "bad.txt";
    std::ofstream(script) << "click \"No such control\"\n";
    const Outcome r = run_program({"--script", script.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad.txt:1"), std::string::npos) << r.err;
}

// Compared only here; scripts/update-goldens writes them again.
void expect_golden(const std::string& name, const std::vector<std::string>& extra) {
    const fs::path png = temp_dir() / (name + ".png");
    std::vector<std::string> args{"--out", png.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome r = run_program(args);
    ASSERT_EQ(r.status, 0) << r.err;
    ecomp::testkit::expect_file_matches_golden(png, KESTOVA_TEST_DATA_DIR, name, KESTOVA_BUILD_DIR);
}

TEST(RackHarness, FramesMatchTheirGoldens) {
    expect_golden("rack_dark", {"--choice", "0x00020001"});
    expect_golden("rack_light", {"--choice", "0x00010001"});
}

// The harness's own Space shortcut bypasses the rig, unless a focused control used the key.
TEST(RackHarness, SpaceBypassesUnlessAFocusedControlTookIt) {
    ecomp::testkit::Harness h({}, kFrameSize);
    Session s{Options{}};
    std::vector<std::string> lines;
    s.on_actions([&](std::uint64_t frame, const std::vector<app::core::Action>& actions) {
        if (!actions.empty()) lines.push_back(action_lines(frame, actions));
    });
    h.set_ui([&](gui_core::Ui& root) { s.pass(root); });
    h.frames(2);
    h.key(gui_core::Key::Space);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.back().ends_with(" ToggleBypass\n")) << lines.back();
    EXPECT_TRUE(s.app().state.bypass);
    ASSERT_TRUE(h.focus(AccessRole::Button, "Remove Overdrive"));
    h.key(gui_core::Key::Space);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines.back().ends_with(" RemoveModule drive\n")) << lines.back();
    EXPECT_EQ(lines.back().find("ToggleBypass"), std::string::npos);
    EXPECT_FALSE(s.app().rig.current().chain.contains(domain::ModuleKind::Drive));
}

struct Child {
    pid_t pid = 0;
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST(RackHarnessWindow, ASyntheticClickOnAPowerSwitchLogsItsActions) {
    int display_pipe[2];
    ASSERT_EQ(pipe(display_pipe), 0);
    const std::string fd = std::to_string(display_pipe[1]);
    std::vector<std::string> xargs = testkit::xvfb_arguments("Xvfb", fd, "1280x800x24");
    std::vector<char*> xv;
    for (auto& a : xargs) xv.push_back(a.data());
    xv.push_back(nullptr);
    Child xvfb;
    if (posix_spawnp(&xvfb.pid, "Xvfb", nullptr, nullptr, xv.data(), environ) != 0) {
        close(display_pipe[0]);
        close(display_pipe[1]);
        KESTOVA_COMPONENT_MISSING("x11", "Xvfb could not be started");
    }
    close(display_pipe[1]);
    std::string number;
    pollfd pf{display_pipe[0], POLLIN, 0};
    char ch;
    while (poll(&pf, 1, 10000) > 0 && read(display_pipe[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(display_pipe[0]);
    if (number.empty()) KESTOVA_COMPONENT_MISSING("x11", "Xvfb did not report a display");
    const std::string display = ":" + number;

    // Where the switch is: the same frame drawn headlessly.
    ecomp::testkit::Harness h({}, kFrameSize);
    Session s{Options{}};
    h.set_ui([&](gui_core::Ui& root) { s.pass(root); });
    h.frames(2);
    const auto target = h.find(AccessRole::Button, "Noise Gate power");
    ASSERT_TRUE(target);
    const gui_core::Pos2 at = gui_core::center(target->bounds);

    int out_pipe[2];
    ASSERT_EQ(pipe(out_pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::vector<std::string> gargs{kProgram};
    std::vector<char*> gv;
    for (auto& a : gargs) gv.push_back(a.data());
    gv.push_back(nullptr);
    const fs::path data = temp_dir() / "data";
    fs::create_directories(data);
    std::vector<std::string> env_store{"DISPLAY=" + display, "KESTOVA_DATA_HOME=" + data.string()};
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        if (kv.rfind("DISPLAY=", 0) != 0 && kv.rfind("KESTOVA_DATA_HOME=", 0) != 0) env_store.push_back(kv);
    }
    std::vector<char*> ev;
    for (auto& e : env_store) ev.push_back(e.data());
    ev.push_back(nullptr);
    Child window;
    ASSERT_EQ(posix_spawn(&window.pid, kProgram.c_str(), &actions, nullptr, gv.data(), ev.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);

    testkit::XInput x;
    ASSERT_TRUE(x.open(display)) << "no X connection with XTest on " << display;
    // The origin as a plain pair once found: GCC 12 reads an optional filled inside the lambda
    // as maybe uninitialised where it is used below.
    std::pair<int, int> origin{};
    const bool appeared = ::testkit::wait_until(
        [&] {
            const auto o = x.window_origin("kestova-rack-harness");
            if (o) origin = *o;
            return o.has_value();
        },
        ::testkit::kGenerousWait, 50ms);
    ASSERT_TRUE(appeared) << "the harness window did not appear";
    std::this_thread::sleep_for(700ms);  // its first frames

    std::string output;
    bool logged = false;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    // The click is repeated until the window answers: its first frames may still be on the way.
    while (!logged && std::chrono::steady_clock::now() < deadline) {
        x.move_pointer(origin.first + static_cast<int>(at.x), origin.second + static_cast<int>(at.y));
        std::this_thread::sleep_for(150ms);
        x.primary_button(true);
        std::this_thread::sleep_for(80ms);
        x.primary_button(false);
        pollfd op{out_pipe[0], POLLIN, 0};
        while (poll(&op, 1, 700) > 0) {
            char buf[256];
            const ssize_t n = read(out_pipe[0], buf, sizeof buf);
            if (n <= 0) break;
            output.append(buf, static_cast<std::size_t>(n));
            const auto off = output.find(" SetModuleEnabled gate false\n");
            if (off != std::string::npos && output.find(" SelectModule gate\n", off) != std::string::npos) {
                logged = true;
                break;
            }
        }
    }
    close(out_pipe[0]);
    EXPECT_TRUE(logged) << "window output: " << output;
}

}  // namespace
}  // namespace kestova::rack_harness
