// The menus page through the built program: the focus walking the bar with the arrow keys, rows
// acted on from the keyboard, and a golden image with a menu and its submenu open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ecomp_testkit/harness.hpp"
#include "run_gallery.hpp"
#include "ecomp_testkit/golden_image.hpp"

namespace {

namespace fs = std::filesystem;
using kestova::gallery::test::Outcome;
using kestova::gallery::test::run_gallery;
using kestova::gallery::test::temp_file;

TEST(MenusPageScript, ArrowKeysWalkTheBarWrappingPastTheDisabledTitle) {
    const std::string script = temp_file("menu-keys.txt");
    std::ofstream(script) << "focus Rig\nkey ArrowRight\nkey ArrowRight\nkey ArrowRight\nkey ArrowLeft\n";
    const Outcome r = run_gallery({"--page", "menus", "--script", script});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "frame 3: focus \"Rig\"\n"
              "frame 4: focus \"Edit\"\n"
              "frame 5: focus \"Help\"\n"
              "frame 6: focus \"Rig\"\n"
              "frame 7: focus \"Help\"\n");
}

TEST(MenusPageScript, ARowChosenWithSpaceIsReportedOnceAndTheKeyIsUsedUp) {
    const std::string script = temp_file("menu-row.txt");
    // ArrowDown opens Edit with its first enabled row (Undo is disabled) focused.
    std::ofstream(script) << "focus Edit\nkey ArrowDown\nframes 1\nkey End\nkey Space\nkey Space\n";
    const Outcome r = run_gallery({"--page", "menus", "--script", script});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "frame 3: focus \"Edit\"\n"
              "frame 5: focus \"Redo\"\n"
              "frame 6: focus \"Bypass\"\n"
              "frame 7: row \"Bypass\" clicked\n"
              "frame 8: late space=1 enter=0 escape=0\n");
}

TEST(MenusPageGolden, RigMenuWithItsSubmenuOpen) {
    const std::string script = temp_file("menu-open.txt");
    std::ofstream(script) << "click Rig\nmove \"Recent rigs\"\nframes 20\n";
    const std::string actual = temp_file("menus_open.png");
    const Outcome r = run_gallery({"--page", "menus", "--choice", "0x00020001", "--script", script, "--out", actual});
    ASSERT_EQ(r.status, 0) << r.err;
    ecomp::testkit::expect_file_matches_golden(actual, KESTOVA_TEST_DATA_DIR, "menus_open", KESTOVA_BUILD_DIR);
}

}  // namespace
