// The kit's harness itself: scripts and their errors, the pointer leaving mid-drag, the late
// probe, key and modifier names, and PNG round trips.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "ecomp/button.hpp"
#include "ecomp/dial.hpp"
#include "ecomp_testkit/harness.hpp"

namespace ecomp {
namespace {

using testkit::Harness;

// Lines of the script run in order against one UI, so each command builds on the state left before
// it. End puts the dial at its top whatever value the drag reached, which is why the check can ask
// for exactly 1.0 without knowing the drag's speed.
TEST(HarnessScript, CommandsDriveTheUi) {
    Harness h;
    float v = 0.0f;
    int clicks = 0;
    h.set_ui([&](gui_core::Ui& ui) {
        if (Button("Play").show(ui).clicked()) ++clicks;
        Dial(v, 0.0f, 1.0f).label("Mix level").decimals(2).show(ui);
    });
    const auto err = testkit::run_script(h,
                                         "# comments and blank lines are skipped\n\n"
                                         "frames 2\n"
                                         "click Play\n"
                                         "drag \"Mix level\" 0 -75\n"
                                         "focus \"Mix level\"\n"
                                         "key End\n"
                                         "key Home ctrl\n"
                                         "time 5\n"
                                         "discard 1\n"
                                         "frames 1\n");
    // An empty result means the whole script ran; otherwise it holds the failing line and a
    // message.
    ASSERT_FALSE(err) << err->line << ": " << err->message;
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(v, 1.0f);  // End acted; Ctrl+Home did not
    // The discard is asked for before the last frame, so that frame runs its UI twice. Without the
    // closing "frames 1" the last output would be an earlier frame.
    EXPECT_EQ(h.last().output.passes, 2);
    EXPECT_GE(h.time(), 5.0);
}

TEST(HarnessScript, ErrorsNameTheirLine) {
    struct Case {
        const char* script;
        int line;
        const char* starts;
    };
    const Case cases[] = {
        {"frames 1\nclick Nowhere\n", 2, "unknown label"},
        {"frames x\n", 1, "frames needs"},
        {"frames 1\n\n# c\nwobble\n", 4, "bad line"},
        {"key Space hyper\n", 1, "unknown modifiers"},
        {"drag Play 1\n", 1, "bad line"},
        {"ime sing\n", 1, "unknown ime event"},
        {"time -1\n", 1, "time needs"},
    };
    for (const Case& c : cases) {
        // A new harness for each script keeps one case's input and time out of the next. Play
        // exists in this UI, so "drag Play 1" fails for its missing second distance and not for
        // its label.
        Harness h;
        h.set_ui([](gui_core::Ui& ui) { Button("Play").show(ui); });
        h.frame();
        const auto err = testkit::run_script(h, c.script);
        ASSERT_TRUE(err) << c.script;
        EXPECT_EQ(err->line, c.line) << c.script;
        // A search backwards from position 0 can match only there, so this tests the start of the
        // message.
        EXPECT_EQ(err->message.rfind(c.starts, 0), 0u) << err->message;
    }
}

TEST(Harness, ReleaseWithThePointerGoneEndsADrag) {
    Harness h;
    float v = 0.0f;
    bool dragging = false;
    h.set_ui([&](gui_core::Ui& ui) { dragging = Dial(v, 0.0f, 1.0f).label("Gain").show(ui).dragged(); });
    // The dial must have been laid out once before its bounds can be looked up; the result of find
    // is used unchecked.
    h.frame();
    const auto c = gui_core::center(h.find("Gain")->bounds);
    h.move_to(c);
    h.headless().press();
    h.frame();
    h.move_to({c.x, c.y - 30});
    EXPECT_TRUE(dragging);
    // The button comes up with no pointer position left, and the drag must still end on the next
    // frame.
    h.release_pointer_gone();
    h.frame();
    EXPECT_FALSE(dragging);
    EXPECT_FALSE(h.ctx().input().pointer.has_pointer());
}

TEST(Harness, LateProbeCountsWhatIsLeft) {
    Harness h;
    h.set_ui([](gui_core::Ui&) {});
    h.keys({gui_core::Key::Space, gui_core::Key::Escape, gui_core::Key::Enter, gui_core::Key::A});
    // The empty UI consumes nothing, so the three keys remain. The text has its own order, not
    // that of the key list, and leaves out A.
    EXPECT_EQ(h.late().text(), "space=1 enter=1 escape=1");
    h.frame();
    EXPECT_FALSE(h.late().any());
}

TEST(Harness, KeyAndModifierNames) {
    EXPECT_EQ(testkit::key_from_name("ArrowDown"), gui_core::Key::ArrowDown);
    EXPECT_EQ(testkit::key_from_name("F12"), gui_core::Key::F12);
    // Key names are matched with their case: the script's "Space" is known, "space" is not.
    EXPECT_FALSE(testkit::key_from_name("space"));
    const auto m = testkit::modifiers_from_text("ctrl+shift");
    ASSERT_TRUE(m);
    // The one name "ctrl" sets both ctrl and command. A trailing plus below makes the whole text
    // invalid.
    EXPECT_TRUE(m->ctrl && m->command && m->shift && !m->alt);
    EXPECT_FALSE(testkit::modifiers_from_text("ctrl+"));
}

TEST(Harness, FramesRenderToPngAndCompare) {
    Harness h({}, {200, 100});
    h.set_ui([](gui_core::Ui& ui) { Button("Save").kind(ButtonKind::Primary).show(ui); });
    h.frames(2);
    const testkit::Image a = h.render();
    ASSERT_EQ(a.rgba.size(), 200u * 100u * 4u);
    const std::string path = (std::filesystem::temp_directory_path() / "ecomp-harness-test.png").string();
    ASSERT_TRUE(testkit::write_png(path, a));
    const auto b = testkit::read_png(path);
    // Removed before the result is checked, so a failed read leaves no file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(b);
    EXPECT_EQ(testkit::compare_images(a, *b, 0).differing, 0u);
    testkit::Image c = a;
    // One byte is off by 9: a tolerance of 8 counts it and 9 does not, so the limit is inclusive.
    // This needs a first byte of at most 246, or the cast would wrap.
    c.rgba[0] = static_cast<std::uint8_t>(c.rgba[0] + 9);
    EXPECT_EQ(testkit::compare_images(a, c, 8).differing, 1u);
    EXPECT_EQ(testkit::compare_images(a, c, 9).differing, 0u);
    EXPECT_FALSE(testkit::compare_images(a, testkit::Image{}, 0).same_size);
}

}  // namespace
}  // namespace ecomp
