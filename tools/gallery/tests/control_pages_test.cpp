// The control pages through the built program: golden images with a fixed clock, the script's
// value trail and its errors, accessibility records, and the window under a real X server
// (Xvfb, started here) answering a synthetic XTest click.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run_gallery.hpp"
#include "ecomp_testkit/golden_image.hpp"
#include "ecomp_testkit/harness.hpp"
#include "gallery/kit_pages.hpp"
#include "gallery/pages.hpp"
#include "testkit/x_input.hpp"
#include "testkit/wait.hpp"
#include "testkit/xvfb.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using kestova::gallery::test::kProgram;
using kestova::gallery::test::Outcome;
using kestova::gallery::test::run_gallery;
using kestova::gallery::test::temp_file;

TEST(ControlPagesGolden, ButtonsDialsMetersDarkAndLightAtAFixedClock) {
    for (const char* page : {"buttons", "dials", "meters"}) {
        for (const auto& [choice, palette] : {std::pair{"0x00020001", "dark"}, std::pair{"0x00010001", "light"}}) {
            const std::string name = std::string(page) + "_" + palette;
            const std::string actual = temp_file(name + ".png");
            const Outcome r = run_gallery({"--page", page, "--choice", choice, "--time", "0", "--out", actual});
            ASSERT_EQ(r.status, 0) << r.err;
            ecomp::testkit::expect_file_matches_golden(actual, KESTOVA_TEST_DATA_DIR, name, KESTOVA_BUILD_DIR);
        }
    }
}

TEST(ControlPagesScript, DragTrailEndsAtTheMaximum) {
    const std::string script = temp_file("drag.txt");
    std::ofstream(script) << "# the Gain dial, dragged to the right beyond its range\nframes 2\ndrag Gain 320 0\n";
    const Outcome r = run_gallery({"--page", "dials", "--script", script});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto last = r.out.rfind("dial \"Gain\" ");
    ASSERT_NE(last, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(last), "dial \"Gain\" 1\n");
    EXPECT_EQ(r.out.find("late"), std::string::npos) << r.out;  // no Space, Enter or Escape pressed
}

TEST(ControlPagesScript, AnActivationKeyIsUsedUpAndCtrlSpaceIsLeft) {
    const std::string script = temp_file("keys.txt");
    std::ofstream(script) << "focus \"Icon size 1 Ghost badge 1\"\nkey Space\nkey Space ctrl\n";
    const Outcome r = run_gallery({"--page", "buttons", "--script", script});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "frame 4: button \"Icon size 1 Ghost badge 1\" clicked\n"
              "frame 5: late space=1 enter=0 escape=0\n");
}

TEST(ControlPagesScript, BadLinesAndUnknownLabelsStopWithTheirLineNumber) {
    struct Case {
        const char* script;
        const char* message;
    };
    for (const Case& c :
         {Case{"frames 1\nclick \"No such control\"\n", ":2: unknown label"},
          Case{"frames 1\nframes\n", ":2: bad line"}, Case{"jump 3\n", ":1: bad line"},
          Case{"key Hyper\n", ":1: unknown key"}, Case{"frames 1\ntext \"open\n", ":2: unclosed quote"}}) {
        const std::string script = temp_file("bad.txt");
        std::ofstream(script) << c.script;
        const Outcome r = run_gallery({"--page", "dials", "--script", script});
        EXPECT_EQ(r.status, 2) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(run_gallery({"--page", "tooltips", "--hover", "Nothing here", "--a11y"}).status, 2);
}

TEST(ControlPagesAccessibility, EveryControlByRoleAndLabel) {
    const Outcome meters = run_gallery({"--page", "meters", "--a11y"});
    ASSERT_EQ(meters.status, 0) << meters.err;
    EXPECT_NE(meters.out.find("\"role\":\"progress_indicator\",\"name\":\"Level meter\""), std::string::npos);
    EXPECT_NE(meters.out.find("\"name\":\"-0.05 dBFS peak\""), std::string::npos);

    // With the compact density the by-density buttons are 24 points tall.
    const Outcome compact = run_gallery({"--page", "buttons", "--choice", "0x00020000", "--a11y"});
    ASSERT_EQ(compact.status, 0);
    const auto at = compact.out.find("\"name\":\"Secondary ByDensity\"");
    ASSERT_NE(at, std::string::npos);
    const auto line = compact.out.substr(at, compact.out.find('\n', at) - at);
    float x0, y0, x1, y1;
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("bounds\":[") + 9, "%f,%f,%f,%f", &x0, &y0, &x1, &y1), 4) << line;
    EXPECT_EQ(y1 - y0, 24.0f);

    for (const char* page : {"chips", "segmented", "dials", "tooltips"}) {
        const Outcome r = run_gallery({"--page", page, "--a11y"});
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.out.find("\"role\":\"unknown\""), std::string::npos) << page;
    }
}

TEST(ControlPagesShapes, OneLinePerShape) {
    const Outcome r = run_gallery({"--page", "meters", "--dump-shapes"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("rect 0 0 1180 760 fill #", 0), 0u) << r.out.substr(0, 80);
    EXPECT_NE(r.out.find("text "), std::string::npos);
}

// --- The window under a real X server -------------------------------------------------------

struct Child {
    pid_t pid = 0;
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST(GalleryWindowSmoke, ASyntheticClickUnderXvfbReachesAButton) {
    // The X server: Xvfb picks a free display and writes its number to the pipe.
    int display_pipe[2];
    ASSERT_EQ(pipe(display_pipe), 0);
    const std::string fd = std::to_string(display_pipe[1]);
    std::vector<std::string> xargs = testkit::xvfb_arguments("Xvfb", fd, "1280x800x24");
    std::vector<char*> xv;
    for (auto& a : xargs) xv.push_back(a.data());
    xv.push_back(nullptr);
    Child xvfb;
    ASSERT_EQ(posix_spawnp(&xvfb.pid, "Xvfb", nullptr, nullptr, xv.data(), environ), 0) << "Xvfb is needed (apt xvfb)";
    close(display_pipe[1]);
    std::string number;
    pollfd pf{display_pipe[0], POLLIN, 0};
    char ch;
    while (poll(&pf, 1, 10000) > 0 && read(display_pipe[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(display_pipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report a display";
    const std::string display = ":" + number;

    // Where the button is: the same page, size and theme drawn headlessly.
    ecomp::testkit::Harness h({}, {1180, 760});
    h.set_choice({1, 0, 2, 0});
    // The window puts the page under the kit's title bar, so the headless frame does too.
    h.set_ui([](gui_core::Ui& ui) {
        kestova::gallery::window_frame(ui, "Kestova gallery \u00B7 buttons", [](gui_core::Ui& area) {
            kestova::gallery::show_page(area, kestova::gallery::Page::Buttons, {1, 0, 2, 0});
        });
    });
    h.frames(2);
    const auto target = h.find(gui_core::AccessRole::Button, "Primary Regular");
    ASSERT_TRUE(target);
    const gui_core::Pos2 at = gui_core::center(target->bounds);

    // The gallery window, its stdout read through a pipe.
    int out_pipe[2];
    ASSERT_EQ(pipe(out_pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::vector<std::string> gargs{kProgram, "--page", "buttons", "--window", "--size", "1180x760"};
    std::vector<char*> gv;
    for (auto& a : gargs) gv.push_back(a.data());
    gv.push_back(nullptr);
    std::vector<std::string> env_store{"DISPLAY=" + display};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) env_store.emplace_back(*e);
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
            const auto o = x.window_origin("kestova-gallery");
            if (o) origin = *o;
            return o.has_value();
        },
        ::testkit::kGenerousWait, 50ms);
    ASSERT_TRUE(appeared) << "the gallery window did not appear";
    std::this_thread::sleep_for(700ms);  // its first frames

    std::string output;
    bool clicked = false;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    // The click is repeated until the window answers: its first frames may still be on the way.
    while (!clicked && std::chrono::steady_clock::now() < deadline) {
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
            if (output.find("button \"Primary Regular\" clicked") != std::string::npos) {
                clicked = true;
                break;
            }
        }
    }
    close(out_pipe[0]);
    EXPECT_TRUE(clicked) << "window output: " << output;
}

}  // namespace
