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
#include "testkit/clicked_window.hpp"
#include "testkit/spawn.hpp"
#include "testkit/wait.hpp"
#include "testkit/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using kestova::gallery::test::kProgram;
using kestova::gallery::test::Outcome;
using kestova::gallery::test::run_gallery;
using kestova::gallery::test::temp_file;

// Draws three pages in two palettes and compares six images. In the choice number the lowest byte
// is the comfortable density and the third byte the appearance, so 0x00020001 is comfortable and
// dark and 0x00010001 comfortable and light. Time 0 keeps anything that moves at the same point in
// each run.
TEST(ControlPagesGolden, ButtonsDialsMetersDarkAndLightAtAFixedClock) {
    for (const char* page : {"buttons", "dials", "meters"}) {
        for (const auto& [choice, palette] : {std::pair{"0x00020001", "dark"}, std::pair{"0x00010001", "light"}}) {
            const std::string name = std::string(page) + "_" + palette;
            const std::string actual = temp_file(name + ".png");
            const Outcome r = run_gallery({"--page", page, "--choice", choice, "--time", "0", "--out", actual});
            // Stops here on failure, because without a written image the comparison would only add
            // a misleading message.
            ASSERT_EQ(r.status, 0) << r.err;
            ecomp::testkit::expect_file_matches_golden(actual, KESTOVA_TEST_DATA_DIR, name, KESTOVA_BUILD_DIR);
        }
    }
}

// The drag of 320 goes past the end of the dial's range, so the last value must be held at 1, not
// run beyond it.
TEST(ControlPagesScript, DragTrailEndsAtTheMaximum) {
    const std::string script = temp_file("drag.txt");
    // The temporary stream is closed at the end of this statement, so the script is fully on disk
    // before the program reads it.
    std::ofstream(script) << "# the Gain dial, dragged to the right beyond its range\nframes 2\ndrag Gain 320 0\n";
    const Outcome r = run_gallery({"--page", "dials", "--script", script});
    ASSERT_EQ(r.status, 0) << r.err;
    // A drag prints a trail of values, so the search runs from the back. The rest of the output is
    // then compared whole, which also proves that nothing is printed after the final value.
    const auto last = r.out.rfind("dial \"Gain\" ");
    ASSERT_NE(last, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(last), "dial \"Gain\" 1\n");
    EXPECT_EQ(r.out.find("late"), std::string::npos) << r.out;  // no Space, Enter or Escape pressed
}

// A plain Space clicks the focused button and is not seen again. Ctrl+Space does not click it and
// is still there after the page has run, which the program reports as "late".
TEST(ControlPagesScript, AnActivationKeyIsUsedUpAndCtrlSpaceIsLeft) {
    const std::string script = temp_file("keys.txt");
    std::ofstream(script) << "focus \"Icon size 1 Ghost badge 1\"\nkey Space\nkey Space ctrl\n";
    const Outcome r = run_gallery({"--page", "buttons", "--script", script});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole output is compared, frame numbers included, so an extra click fails the test and
    // so does a change in how many frames a script step takes.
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
        // Status 2 stands for input the program refuses. These are EXPECT checks, so one failing
        // case does not hide the others.
        EXPECT_EQ(r.status, 2) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // An unknown label given to --hover on the command line ends with the same status as one in a
    // script.
    EXPECT_EQ(run_gallery({"--page", "tooltips", "--hover", "Nothing here", "--a11y"}).status, 2);
}

TEST(ControlPagesAccessibility, EveryControlByRoleAndLabel) {
    const Outcome meters = run_gallery({"--page", "meters", "--a11y"});
    ASSERT_EQ(meters.status, 0) << meters.err;
    // The search is made in the raw text, so it also relies on "role" being written directly
    // before "name".
    EXPECT_NE(meters.out.find("\"role\":\"progress_indicator\",\"name\":\"Level meter\""), std::string::npos);
    EXPECT_NE(meters.out.find("\"name\":\"-0.05 dBFS peak\""), std::string::npos);

    // With the compact density the by-density buttons are 24 points tall.
    const Outcome compact = run_gallery({"--page", "buttons", "--choice", "0x00020000", "--a11y"});
    // The lowest byte of the choice is 0 here, which selects the compact density.
    ASSERT_EQ(compact.status, 0);
    const auto at = compact.out.find("\"name\":\"Secondary ByDensity\"");
    ASSERT_NE(at, std::string::npos);
    // Cut down to the rest of this one record, so the bounds read next belong to this button and
    // not to another.
    const auto line = compact.out.substr(at, compact.out.find('\n', at) - at);
    float x0, y0, x1, y1;
    // The 9 skips the nine characters of bounds":[ to reach the first number. The values are left,
    // top, right and bottom, so the height is y1 - y0.
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("bounds\":[") + 9, "%f,%f,%f,%f", &x0, &y0, &x1, &y1), 4) << line;
    EXPECT_EQ(y1 - y0, 24.0f);

    // An "unknown" role would mean a control that is drawn without saying what it is.
    for (const char* page : {"chips", "segmented", "dials", "tooltips"}) {
        const Outcome r = run_gallery({"--page", page, "--a11y"});
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.out.find("\"role\":\"unknown\""), std::string::npos) << page;
    }
}

TEST(ControlPagesShapes, OneLinePerShape) {
    const Outcome r = run_gallery({"--page", "meters", "--dump-shapes"});
    ASSERT_EQ(r.status, 0);
    // rfind with position 0 looks only at the start of the output, so the first shape must be the
    // filled background over the whole 1180 by 760 page.
    EXPECT_EQ(r.out.rfind("rect 0 0 1180 760 fill #", 0), 0u) << r.out.substr(0, 80);
    EXPECT_NE(r.out.find("text "), std::string::npos);
}

// --- The window under a real X server -------------------------------------------------------

TEST(GalleryWindowSmoke, ASyntheticClickUnderXvfbReachesAButton) {
    // The server is declared first, so it is destroyed after everything that uses its display. An
    // empty answer from start() means success; anything else is the reason and ends the test.
    testkit::Xvfb xvfb;
    if (const std::string why = xvfb.start("1280x800x24"); !why.empty()) FAIL() << "Xvfb is needed (apt xvfb): " << why;
    const std::string display = xvfb.display();

    // Where the button is: the same page, size and theme drawn headlessly.
    ecomp::testkit::Harness h({}, {1180, 760});
    // The choice, the size and the title text repeat what the real window uses. If one of them
    // differs, the button may lie elsewhere and the click would miss it.
    h.set_choice({1, 0, 2, 0});
    // The window puts the page under the kit's title bar, so the headless frame does too.
    h.set_ui([](gui_core::Ui& ui) {
        kestova::gallery::window_frame(ui, "Kestova gallery \u00B7 buttons", [](gui_core::Ui& area) {
            kestova::gallery::show_page(area, kestova::gallery::Page::Buttons, {1, 0, 2, 0});
        });
    });
    // Frames have to run before find() has a laid-out button to return.
    h.frames(2);
    const auto target = h.find(gui_core::AccessRole::Button, "Primary Regular");
    ASSERT_TRUE(target);
    const gui_core::Pos2 at = gui_core::center(target->bounds);

    // The gallery window, its stdout read through a pipe.
    const auto r =
        testkit::click_until_printed({kProgram, "--page", "buttons", "--window", "--size", "1180x760"},
                                     testkit::environment_with({{"DISPLAY", display}}), display, "kestova-gallery",
                                     {static_cast<int>(at.x), static_cast<int>(at.y)}, [](const std::string& output) {
                                         // The click counts as answered once the program itself
                                         // prints that the button was clicked, so the test covers
                                         // the whole way from the X server to the page.
                                         return output.find("button \"Primary Regular\" clicked") != std::string::npos;
                                     });
    // A window that did not appear is told apart from one that ignored the click, and in that case
    // the output check is pointless.
    ASSERT_TRUE(r.appeared) << "the gallery window did not appear";
    const bool clicked = r.answered;
    const std::string& output = r.output;
    EXPECT_TRUE(clicked) << "window output: " << output;
}

}  // namespace
