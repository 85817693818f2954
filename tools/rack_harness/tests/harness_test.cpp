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
#include "testkit/clicked_window.hpp"
#include "testkit/spawn.hpp"
#include "ecomp_testkit/golden_image.hpp"
#include "testkit/required.hpp"
#include "testkit/wait.hpp"
#include "testkit/xvfb.hpp"

namespace kestova::rack_harness {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gui_core::AccessRole;

// KESTOVA_BUILD_DIR is joined on as an adjacent string literal or constant at build time, so these
// tests start the program from that build folder and not one found on the PATH.
const std::string kProgram = std::string(KESTOVA_BUILD_DIR) + "/kestova-rack-harness";

using Outcome = testkit::Ran;

// The process id and the running test's name keep parallel test processes and neighbouring tests
// apart. Repeated calls within one test give the same folder. Call it only from a running test:
// outside one, current_test_info() is null.
fs::path temp_dir() {
    const fs::path dir = fs::temp_directory_path() / ("kestova-rack-harness-test-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    return dir;
}

using testkit::slurp;

// Puts the program's path in front as argument zero, so callers pass only the options.
Outcome run_program(const std::vector<std::string>& args) {
    std::vector<std::string> all{kProgram};
    all.insert(all.end(), args.begin(), args.end());
    return testkit::run_to_end(all, testkit::environment_with({}), temp_dir());
}

// Counts matching lines, not matches: a line holding the needle twice adds one. With one JSON
// object per line in the dump, the result is a number of controls.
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
    // The closing quote in the needle ties " power" to the end of a JSON string, so a name that
    // merely contains the word does not count.
    EXPECT_EQ(count_lines(r.out, " power\""), 16) << r.out;
    // This needle spans neighbouring fields and so relies on the dump's order of name, value,
    // toggled, disabled.
    EXPECT_EQ(count_lines(r.out, "\"name\":\"All 16 loaded\",\"value\":null,\"toggled\":null,\"disabled\":true"), 1);
    EXPECT_EQ(count_lines(r.out, "\"name\":\"Clean\",\"value\":null,\"toggled\":true"), 1);  // the default rig's chip
}

TEST(RackHarness, AScriptedClickIsAppliedByTheApplication) {
    const fs::path script = temp_dir() / "power.txt";
    std::ofstream(script) << "click \"Noise Gate power\"\n";
    const Outcome r = run_program({"--script", script.string(), "--a11y"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The leading space and the newline pin the whole action after its frame number, so a longer
    // action that starts alike cannot match.
    const auto off = r.out.find(" SetModuleEnabled gate false\n");
    const auto select = r.out.find(" SelectModule gate\n");
    ASSERT_NE(off, std::string::npos) << r.out;
    EXPECT_LT(off, select);
    // Both in the same frame, numbered at the start of the line.
    const auto line_start = r.out.rfind('\n', off);
    // If the action is on the first output line, rfind gives npos, and npos + 1 wraps to 0. For "3
    // SetModuleEnabled gate false", off is 1 and the result is "3".
    const std::string frame = r.out.substr(line_start + 1, off - line_start - 1);
    EXPECT_NE(r.out.find(frame + " SelectModule gate\n"), std::string::npos) << r.out;
    // One fewer than the default rig's 6 active modules: the action changed the application's rig
    // and was not merely printed.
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
    // ASSERT_EQ returns from this helper only, so after a failed run the calling test still goes
    // on to its next golden.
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
    // Frames without actions are dropped, so the size of lines counts the frames that handed
    // something over, and the idle ones before a key press leave it at zero.
    s.on_actions([&](std::uint64_t frame, const std::vector<app::core::Action>& actions) {
        if (!actions.empty()) lines.push_back(action_lines(frame, actions));
    });
    h.set_ui([&](gui_core::Ui& root) { s.pass(root); });
    h.frames(2);
    h.key(gui_core::Key::Space);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.back().ends_with(" ToggleBypass\n")) << lines.back();
    // Checks the application's own state, since the logged line alone would not show that the
    // action was applied.
    EXPECT_TRUE(s.app().state.bypass);
    ASSERT_TRUE(h.focus(AccessRole::Button, "Remove Overdrive"));
    h.key(gui_core::Key::Space);
    // One more entry than before: the focused button's action is the key's whole effect, and the
    // check for ToggleBypass below rules out a second action in the same frame.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines.back().ends_with(" RemoveModule drive\n")) << lines.back();
    EXPECT_EQ(lines.back().find("ToggleBypass"), std::string::npos);
    EXPECT_FALSE(s.app().rig.current().chain.contains(domain::ModuleKind::Drive));
}

TEST(RackHarnessWindow, ASyntheticClickOnAPowerSwitchLogsItsActions) {
    testkit::Xvfb xvfb;
    if (const std::string why = xvfb.start("1280x800x24"); !why.empty()) KESTOVA_COMPONENT_MISSING("x11", why);
    const std::string display = xvfb.display();

    // Where the switch is: the same frame drawn headlessly.
    ecomp::testkit::Harness h({}, kFrameSize);
    Session s{Options{}};
    h.set_ui([&](gui_core::Ui& root) { s.pass(root); });
    h.frames(2);
    const auto target = h.find(AccessRole::Button, "Noise Gate power");
    ASSERT_TRUE(target);
    const gui_core::Pos2 at = gui_core::center(target->bounds);

    const fs::path data = temp_dir() / "data";
    fs::create_directories(data);
    const auto r = testkit::click_until_printed(
        {kProgram}, testkit::environment_with({{"DISPLAY", display}, {"KESTOVA_DATA_HOME", data.string()}}), display,
        "kestova-rack-harness", {static_cast<int>(at.x), static_cast<int>(at.y)}, [](const std::string& output) {
            // SelectModule is searched for from the position of the first match, so the predicate
            // holds only once both lines are out, in that order.
            const auto off = output.find(" SetModuleEnabled gate false\n");
            return off != std::string::npos && output.find(" SelectModule gate\n", off) != std::string::npos;
        });
    ASSERT_TRUE(r.appeared) << "the harness window did not appear";
    const bool logged = r.answered;
    const std::string& output = r.output;
    EXPECT_TRUE(logged) << "window output: " << output;
}

}  // namespace
}  // namespace kestova::rack_harness
