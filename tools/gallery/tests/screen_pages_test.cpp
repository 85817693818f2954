// The screen pages through the built program: the three module screen sheets against their
// golden images at a fixed clock, a frozen dark sheet at any time, and the painters' shape dump.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_gallery.hpp"
#include "ecomp_testkit/golden_image.hpp"
#include "ecomp_testkit/harness.hpp"

namespace {

namespace fs = std::filesystem;

using kestova::gallery::test::kProgram;
using kestova::gallery::test::Outcome;
using kestova::gallery::test::run_gallery;
using kestova::gallery::test::temp_file;

std::string temp_png(const std::string& name) { return temp_file(name + ".png"); }

TEST(ScreenSheets, MatchTheirGoldensAtAFixedClock) {
    // The variant is both the option passed to the program and the end of the golden's name, as in
    // "screens_lit". The lit sheet changes with time, so its golden only holds for the one clock
    // value, 2.5.
    for (const char* variant : {"lit", "dark", "preview"}) {
        const std::string name = std::string("screens_") + variant;
        const std::string actual = temp_png(name);
        const Outcome r = run_gallery({"--page", "screens", "--variant", variant, "--time", "2.5", "--out", actual});
        ASSERT_EQ(r.status, 0) << r.err;
        ecomp::testkit::expect_file_matches_golden(actual, KESTOVA_TEST_DATA_DIR, name, KESTOVA_BUILD_DIR);
    }
}

TEST(ScreenSheets, DarkSheetIsFrozenAndLitSheetMoves) {
    // Returns the image, so a failed run is noted with EXPECT; ASSERT would need a void function.
    // The callers assert that both images were read before using them.
    auto render = [](const char* variant, const char* time) {
        // Variant and time both go into the name, as in "dark7.25.png", so the two renders of a
        // sheet never share a file.
        const std::string path = temp_png(std::string(variant) + time);
        const Outcome r = run_gallery({"--page", "screens", "--variant", variant, "--time", time, "--out", path});
        EXPECT_EQ(r.status, 0) << r.err;
        auto img = ecomp::testkit::read_png(path);
        fs::remove(path);
        return img;
    };
    const auto d0 = render("dark", "0"), d7 = render("dark", "7.25");
    ASSERT_TRUE(d0 && d7);
    // With a tolerance of 0, a single changed value between the two times fails the frozen sheet.
    EXPECT_EQ(ecomp::testkit::compare_images(*d0, *d7, 0).differing, 0u);
    const auto l0 = render("lit", "0"), l7 = render("lit", "7.25");
    ASSERT_TRUE(l0 && l7);
    // The tolerance of 2 keeps tiny rounding differences from passing as movement, and more than
    // 1000 values must differ.
    EXPECT_GT(ecomp::testkit::compare_images(*l0, *l7, 2).differing, 1000u);
}

TEST(ScreenPages, OledDumpListsGlowSpotMeshesAndStompPageDraws) {
    const Outcome oled = run_gallery({"--page", "oled", "--dump-shapes"});
    ASSERT_EQ(oled.status, 0) << oled.err;
    // The dump is searched for one phrase, so other shapes may change without failing this test.
    EXPECT_NE(oled.out.find("mesh 57 vertices"), std::string::npos) << oled.out;
    const Outcome stomp = run_gallery({"--page", "stomp", "--a11y"});
    ASSERT_EQ(stomp.status, 0) << stomp.err;
    // The quotes belong to the search text: "On" must be a complete JSON string, not the start of
    // a longer one.
    for (const char* label : {"\"On\"", "\"Off\"", "\"Tiny body\"", "\"Breathing\""})
        EXPECT_NE(stomp.out.find(label), std::string::npos) << label << "\n" << stomp.out;
    // Only the variant is wrong in this command line, so status 2 and the message on stderr come
    // from that option.
    const Outcome bad = run_gallery({"--page", "screens", "--variant", "bright", "--out", temp_png("bad")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--variant needs lit, dark or preview"), std::string::npos) << bad.err;
}

}  // namespace
