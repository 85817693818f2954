// The form and dialog pages through the built program: golden images of the fields and of a
// confirm dialog in a narrow window, and scripted sessions whose reports say what the dialogs,
// the select's search and the signal chain did.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ecomp_testkit/harness.hpp"
#include "gallery/program.hpp"
#include "run_gallery.hpp"
#include "ecomp_testkit/golden_image.hpp"

namespace {

namespace fs = std::filesystem;

using kestova::gallery::test::Outcome;
using kestova::gallery::test::run_gallery;
using kestova::gallery::test::temp_file;

// Renders the page through the program and compares it with its golden, or writes the golden
// in update mode.
void expect_page_matches(const std::string& name, std::vector<std::string> args) {
    // The options shared by the golden pages are added after the caller's: comfortable and dark,
    // clock at 0. A failed ASSERT leaves only this helper, so the calling test still goes on to
    // its next page.
    const std::string actual = temp_file(name + ".png");
    args.insert(args.end(), {"--choice", "0x00020001", "--time", "0", "--out", actual});
    const Outcome r = run_gallery(args);
    ASSERT_EQ(r.status, 0) << r.err;
    ecomp::testkit::expect_file_matches_golden(actual, KESTOVA_TEST_DATA_DIR, name, KESTOVA_BUILD_DIR);
}

// At 300 by 600 the window is narrower than the 420 a modal takes on the full-size page, so the
// dialog has to shrink to fit.
TEST(FormPagesGolden, FieldsAndAConfirmDialogClampedToANarrowWindow) {
    expect_page_matches("fields_dark", {"--page", "fields"});
    expect_page_matches("dialogs_dark", {"--page", "dialogs", "--size", "300x600"});
}

// Writes the script and runs the program to its end, with any extra options after the common ones.
// The unnamed stream is closed before the program starts, so the script is complete when read.
Outcome run_script(const std::string& page, const std::string& text, std::vector<std::string> extra = {}) {
    const std::string script = temp_file(page + "-script.txt");
    std::ofstream(script) << text;
    std::vector<std::string> args{"--page", page, "--script", script};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_gallery(args);
}

// The page starts with this confirm dialog open, so the first key already answers it. Decision 1
// is confirm and 3 is cancel; the test of the shells below gets 2 from "Don't save".
TEST(FormPagesScript, EnterConfirmsAndEscapeCancelsTheConfirmDialog) {
    const std::string title = "confirm \"Remove Overdrive from the chain?\"";
    const Outcome enter = run_script("dialogs", "key Enter\nframes 2\n", {"--size", "300x600"});
    ASSERT_EQ(enter.status, 0) << enter.err;
    // The full output is compared after two further frames, so a decision reported a second time
    // would fail.
    EXPECT_EQ(enter.out, "frame 21: " + title + " decision 1\n");
    const Outcome escape = run_script("dialogs", "key Escape\nframes 2\n", {"--size", "300x600"});
    ASSERT_EQ(escape.status, 0) << escape.err;
    EXPECT_EQ(escape.out, "frame 21: " + title + " decision 3\n");
}

// The first Escape gets rid of the confirm dialog the page opens with; without it the click on
// "Open modal" would have that dialog in its way.
TEST(FormPagesScript, ModalsReportTheirPanelAndCloseAndShellsCloseOnce) {
    const Outcome r = run_script("dialogs",
                                 "key Escape\n"
                                 "click \"Open modal\"\n"
                                 "frames 3\n"
                                 "key Escape\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string shown = "modal \"Modal without footer\" panel ";
    const std::string closed = "modal \"Modal without footer\" closed, panel ";
    const auto at = r.out.find(shown);
    ASSERT_NE(at, std::string::npos) << r.out;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Reads the four numbers that follow the prefix. On the 1180 wide page a 420 wide panel must
    // run from x 380 to 800.
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + shown.size(), "%f %f %f %f", &x0, &y0, &x1, &y1), 4) << r.out;
    EXPECT_FLOAT_EQ(x1 - x0, 420.0f);
    EXPECT_FLOAT_EQ(x0, (1180.0f - 420.0f) / 2.0f) << "centred";
    // The panel's rectangle as printed, from after the prefix to the end of the line. The line for
    // closing must repeat it character by character, so the panel may not have moved or changed
    // size in between.
    const std::string rect = r.out.substr(at + shown.size(), r.out.find('\n', at) - at - shown.size());
    EXPECT_NE(r.out.find(closed + rect + "\n"), std::string::npos) << r.out;

    // A second session with two dialogs in a row: the second click can only work if the tuner
    // dialog has really gone. The three frames after each opening let the dialog come up before
    // its button is looked for.
    const Outcome shells = run_script("dialogs",
                                      "key Escape\n"
                                      "click \"Open tuner\"\n"
                                      "frames 3\n"
                                      "click \"Close\"\n"
                                      "click \"Open confirm with three buttons\"\n"
                                      "frames 3\n"
                                      "click \"Don't save\"\n");
    ASSERT_EQ(shells.status, 0) << shells.err;
    const auto tuner = shells.out.find("dialog \"Tuner\" closed\n");
    ASSERT_NE(tuner, std::string::npos) << shells.out;
    // The search starts one character after the first report, so it finds only a second one.
    EXPECT_EQ(shells.out.find("dialog \"Tuner\" closed\n", tuner + 1), std::string::npos) << "closed once";
    EXPECT_NE(shells.out.find("confirm \"Save changes to this rig?\" decision 2\n"), std::string::npos) << shells.out;
}

// The typed "rock" gives Escape something to clear before it closes the popup. The test checks the
// order of the reports, not which of the three key presses did the closing.
TEST(FormPagesScript, EscapeInTheSelectsSearchClearsThenClosesThePopup) {
    const Outcome r = run_script("selects",
                                 "click \"Warm Jazz Hollowbody\"\n"
                                 "text \"rock\"\n"
                                 "key Escape\n"
                                 "key Escape\n"
                                 "key Escape\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto opened = r.out.find("select \"Rig\" popup open\n");
    // The three positions are tested against npos before they are compared, because npos is the
    // largest value and a missing report would otherwise pass as the latest one.
    const auto cleared = r.out.find("select \"Rig\" query cleared\n");
    const auto closed = r.out.find("select \"Rig\" popup closed\n");
    ASSERT_NE(opened, std::string::npos) << r.out;
    ASSERT_NE(cleared, std::string::npos) << r.out;
    ASSERT_NE(closed, std::string::npos) << r.out;
    EXPECT_LT(opened, cleared);
    EXPECT_LT(cleared, closed);
    EXPECT_EQ(r.out.find("index"), std::string::npos) << "nothing was chosen";
}

// One session does all the steps, so each acts on the chain as the one before left it. The switch
// is found by its label "Bypass NOISE GATE" while the report prints "Noise Gate"; the two
// spellings are both part of what is tested.
TEST(FormPagesScript, TheChainReportsClicksTogglesAndMovesAndActsOnThem) {
    const Outcome r = run_script("chain",
                                 "click \"Overdrive\"\n"
                                 "click \"Bypass NOISE GATE\"\n"
                                 "drag \"Compressor\" 0 120\n"
                                 "focus \"Tube Amp Head\"\n"
                                 "key Space\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("chain clicked \"Overdrive\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("chain toggled \"Noise Gate\" off\n"), std::string::npos) << r.out;
    // The drag goes 0 across and 120 down, and the block must report the place it lands on, here
    // 5.
    EXPECT_NE(r.out.find("chain moved \"Compressor\" to 5\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("chain clicked \"Tube Amp Head\"\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("late"), std::string::npos) << "the Space was used up: " << r.out;
}

// Clicking the riff on show, "Clean Arp", opens the choice, from which "Metal Chug" is picked and
// reported as number 2. "Demo" then starts it, as a step of its own.
TEST(FormPagesScript, TheAuditionBarChoosesARiffAndStartsIt) {
    const Outcome r = run_script("selects",
                                 "click \"Clean Arp\"\n"
                                 "click \"Metal Chug\"\n"
                                 "click \"Demo\"\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("audition \"ks-demo-riff\" chosen 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("audition \"ks-demo-riff\" started\n"), std::string::npos) << r.out;
}

TEST(FormPagesCommandLine, ThePagesAreNamedAndDescribeEveryControl) {
    for (std::string_view name : {"fields", "selects", "dialogs", "alerts", "chain"}) {
        const std::array<std::string_view, 3> args{"--page", name, "--a11y"};
        const auto parsed = kestova::gallery::parse_command_line(args);
        // Checked before std::get, which throws when the variant holds the error text instead of
        // the options.
        ASSERT_TRUE(std::holds_alternative<kestova::gallery::Options>(parsed)) << name;
        // The name must survive the way through the parser to a page and back to text.
        EXPECT_EQ(kestova::gallery::page_name(*std::get<kestova::gallery::Options>(parsed).page), name);
        const Outcome r = run_gallery({"--page", std::string(name), "--a11y"});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out.find("\"role\":\"unknown\""), std::string::npos) << name;
    }
    // Here the alert's text is looked for as a value, while its button is found by name.
    const Outcome alerts = run_gallery({"--page", "alerts", "--a11y"});
    EXPECT_NE(alerts.out.find("\"name\":\"Dismiss\""), std::string::npos);
    EXPECT_NE(alerts.out.find("\"value\":\"Audio is not available\""), std::string::npos);
}

}  // namespace
