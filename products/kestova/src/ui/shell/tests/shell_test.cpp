// The shell's pure layout rules, its keyboard shortcuts as one table, and a frame in which the
// logo and the Close button are both clicked.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/shell/layout.hpp"
#include "ui/shell/shell.hpp"
#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"

namespace kestova::ui::shell {
namespace {

using gui_core::Key;
using gui_core::Modifiers;
using layout::kLeftSplit;
using layout::kRightSplit;
using testkit::actions_text;

TEST(ShellLayout, SplitBounds) {
    struct Case {
        layout::SplitConfig config;
        float extent;
        float lower, upper;
    };
    layout::SplitConfig nan_min = kLeftSplit;
    nan_min.min_primary = NAN;
    layout::SplitConfig top = kRightSplit;
    top.side = layout::SplitSide::Top;
    const Case cases[] = {
        {kLeftSplit, 308.0f, 150.0f, 150.0f},    // T = 300: both minimums give way to half
        {kLeftSplit, 1180.0f, 186.0f, 752.0f},   // T = 1172: 1172 - 420
        {kRightSplit, 1000.0f, 194.0f, 672.0f},  // T = 992: 992 - 320
        {nan_min, 308.0f, 150.0f, 150.0f},       // a NaN minimum counts as half
        {top, 408.0f, 194.0f, 200.0f},           // T = 400: 400 - min(320, 200)
        {kLeftSplit, 0.0f, 1.0f, 1.0f},          // T at least 2
    };
    for (const Case& c : cases) {
        const auto b = layout::split_bounds(c.config, c.extent);
        EXPECT_EQ(b.lower, c.lower) << c.extent;
        EXPECT_EQ(b.upper, c.upper) << c.extent;
    }
    const auto b = layout::split_bounds(kLeftSplit, 1180.0f);
    EXPECT_EQ(layout::clamp_split(kLeftSplit, NAN, b), 236.0f);
    EXPECT_EQ(layout::clamp_split(kLeftSplit, 10.0f, b), 186.0f);
    EXPECT_EQ(layout::clamp_split(kLeftSplit, 5000.0f, b), 752.0f);
}

TEST(ShellLayout, ColumnBreakpoints) {
    struct Case {
        float width;
        bool hosted, left, studio;
    };
    const Case cases[] = {{899, false, true, false}, {900, false, true, true},  {759, true, false, false},
                          {760, true, true, false},  {1019, true, true, false}, {1020, true, true, true}};
    for (const Case& c : cases) {
        const auto cols =
            layout::columns(c.width, (c.hosted ? app::core::kEditorUiPolicy : app::core::kStandaloneUiPolicy));
        EXPECT_EQ(cols.left_rail, c.left) << c.width << c.hosted;
        EXPECT_EQ(cols.studio_rail, c.studio) << c.width << c.hosted;
    }
}

TEST(ShellLayout, DoubleClickRestoresTheDefaultWithinBounds) {
    ecomp::testkit::Harness h({}, {1180, 600});
    float width = 400.0f;
    h.set_ui([&](gui_core::Ui& ui) { layout::split_pane(ui, kLeftSplit, width, {}, {}); });
    h.frame();
    EXPECT_EQ(width, 400.0f);
    const float handle_x = 400.0f + layout::kHandleWidth / 2;
    h.drag_from({handle_x, 300.0f}, {-50.0f, 0.0f});
    EXPECT_NEAR(width, 350.0f, 1.0f);
    h.double_click_at({width + layout::kHandleWidth / 2, 300.0f});
    EXPECT_EQ(width, 236.0f);
}

// A busy window gets the press and every move of a drag in one frame, and then nothing more. The
// panes of that frame were laid out at the old width, so the frame must ask for the next one, or
// the divider stays drawn where the drag began until some other event comes.
TEST(ShellLayout, ADragWholeInOneFrameAsksForTheFrameThatShowsIt) {
    ecomp::testkit::Harness h({}, {1180, 600});
    float width = 400.0f;
    h.set_ui([&](gui_core::Ui& ui) { layout::split_pane(ui, kLeftSplit, width, {}, {}); });
    h.frames(2);
    EXPECT_EQ(h.last().output.repaint_delay, gui_core::kInfinity) << "an untouched divider keeps asking for frames";
    const float handle_x = 400.0f + layout::kHandleWidth / 2;
    h.headless().move_pointer({handle_x, 300.0f});
    h.headless().press();
    for (int dx = 4; dx <= 40; dx += 4) h.headless().move_pointer({handle_x + static_cast<float>(dx), 300.0f});
    h.frame();
    EXPECT_NEAR(width, 440.0f, 1.0f);
    EXPECT_EQ(h.last().output.repaint_delay, 0.0) << "the moved divider is not drawn until the next event";
    h.frame();
    EXPECT_EQ(h.last().output.repaint_delay, gui_core::kInfinity) << "a held, still divider keeps asking for frames";
}

// Keys pressed in one frame, the situation, and what the shortcuts push.
TEST(ShellShortcuts, OneTable) {
    struct Case {
        const char* what;
        Key key;
        Modifiers mods;
        std::function<void(app::core::UiFlags&)> setup;
        bool hosted, undo, redo;
        const char* want;
    };
    const Modifiers ctrl = Modifiers::command_mod();
    const Modifiers ctrl_shift = ctrl.plus(Modifiers::shift_mod());
    const auto none = [](app::core::UiFlags&) {};
    const Case cases[] = {
        {"undo", Key::Z, ctrl, none, false, true, true, "Undo\n"},
        {"redo", Key::Z, ctrl_shift, none, false, true, true, "Redo\n"},
        {"ctrl+y redo", Key::Y, ctrl, none, false, true, true, "Redo\n"},
        {"ctrl+y never undoes", Key::Y, ctrl, none, false, true, false, ""},
        {"nothing to undo", Key::Z, ctrl, none, false, false, false, ""},
        {"space", Key::Space, {}, none, false, false, false, "ToggleBypass\n"},
        {"ctrl+space", Key::Space, ctrl, none, false, false, false, ""},
        {"settings", Key::Comma, ctrl, none, false, false, false, "SetAudioSettingsOpen true\n"},
        {"text focus: space",
         Key::Space,
         {},
         [](app::core::UiFlags& f) { f.text_field_focused = true; },
         false,
         true,
         true,
         ""},
        {"text focus: undo", Key::Z, ctrl, [](app::core::UiFlags& f) { f.text_field_focused = true; }, false, true,
         true, ""},
        {"text focus: settings", Key::Comma, ctrl, [](app::core::UiFlags& f) { f.text_field_focused = true; }, false,
         false, false, "SetAudioSettingsOpen true\n"},
        {"settings open", Key::Comma, ctrl, [](app::core::UiFlags& f) { f.audio_settings_open = true; }, false, false,
         false, ""},
        {"about open", Key::Space, {}, [](app::core::UiFlags& f) { f.about_open = true; }, false, false, false, ""},
        {"save dialog", Key::Z, ctrl, [](app::core::UiFlags& f) { f.save_dialog_open = true; }, false, true, true, ""},
        {"confirmation",
         Key::Space,
         {},
         [](app::core::UiFlags& f) { f.pending_dialog = app::core::PendingDialog::UnsavedOnQuit{true}; },
         false,
         false,
         false,
         ""},
        {"tuner does not block",
         Key::Space,
         {},
         [](app::core::UiFlags& f) { f.tuner_open = true; },
         false,
         false,
         false,
         "ToggleBypass\n"},
        {"hosted", Key::Space, {}, none, true, true, true, ""},
    };
    for (const Case& c : cases) {
        ecomp::testkit::Harness h;
        app::core::UiFlags flags;
        c.setup(flags);
        app::core::ActionQueue q;
        h.set_ui([&](gui_core::Ui& ui) {
            keyboard_shortcuts(ui.ctx(), (c.hosted ? app::core::kEditorUiPolicy : app::core::kStandaloneUiPolicy),
                               c.undo, c.redo, flags, q);
        });
        h.key(c.key, c.mods);
        EXPECT_EQ(actions_text(q.take()), c.want) << c.what;
    }
}

TEST(ShellShortcuts, SpaceWhileAPopupIsOpenDoesNothing) {
    ecomp::testkit::Harness h;
    app::core::UiFlags flags;
    app::core::ActionQueue q;
    h.set_ui([&](gui_core::Ui& ui) {
        ui.ctx().open_popup(gui_core::Id::make("menu"));
        ui.ctx().keep_popup_open(gui_core::Id::make("menu"));
        keyboard_shortcuts(ui.ctx(), app::core::kStandaloneUiPolicy, true, true, flags, q);
    });
    h.frame();
    h.key(Key::Space);
    EXPECT_EQ(actions_text(q.take()), "");
}

TEST(ShellRoot, LogoAndCloseInOneFrame) {
    ecomp::testkit::Harness h({}, {1180, 760});
    testkit::ViewFixture fixture;
    testkit::FrameCycle cycle(h);
    cycle.set_show([&](gui_core::Ui& ui, app::core::UiFlags& flags) { return show(ui, fixture.view(), flags); });
    h.frames(2);
    std::optional<gui_core::Pos2> logo;
    for (const auto& n : h.last().output.accessibility)
        if (n.name == "Kestova \u00B7 About") logo = gui_core::center(n.bounds);
    const auto close = h.find(gui_core::AccessRole::Button, "Close");
    ASSERT_TRUE(logo);
    ASSERT_TRUE(close);
    // Two pointers cannot click in one frame; a keyboard activation of Close joins the logo click.
    h.move_to(*logo);
    h.headless().press();
    h.frame();
    h.focus_id(close->id);
    h.headless().release();
    h.headless().key(Key::Enter);
    h.frame();
    EXPECT_EQ(actions_text(cycle.applied()), "SetAboutOpen true\nRequestQuit\n");
}

TEST(ShellRoot, HostedHasNoWindowButtonsAndNoQuit) {
    ecomp::testkit::Harness h({}, {1180, 760});
    testkit::ViewFixture fixture;
    fixture.host = app::core::kEditorUiPolicy;
    testkit::FrameCycle cycle(h);
    cycle.set_show([&](gui_core::Ui& ui, app::core::UiFlags& flags) { return show(ui, fixture.view(), flags); });
    h.frames(2);
    EXPECT_FALSE(h.find(gui_core::AccessRole::Button, "Close"));
    EXPECT_TRUE(h.find("Rig"));
    EXPECT_TRUE(h.find("Help"));
}

// The shell over the fixture in a window of the given size, through the application's frame
// cycle.
struct ShellWindow {
    ecomp::testkit::Harness h;
    testkit::ViewFixture fixture;
    testkit::FrameCycle cycle{h};
    bool undo_available = false;
    explicit ShellWindow(gui_core::Vec2 size = {1180, 760}) : h({}, size) {
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags& flags) {
            app::core::FrameView v = fixture.view();
            v.undo_available = undo_available;
            return show(ui, v, flags);
        });
        h.frames(3);
    }
};

std::string new_actions(ShellWindow& w, std::size_t& seen) {
    std::string out;
    const auto& history = w.cycle.history();
    for (std::size_t i = seen; i < history.size(); ++i) out += actions_text(history[i]);
    seen = history.size();
    return out;
}

// A menu taller than the room below the bar stays below its title and scrolls, opening at its
// top; the second click on the title closes it and picks nothing.
TEST(ShellMenus, TallRigMenuKeepsBelowItsTitle) {
    for (const float height : {760.0f, 480.0f}) {
        ShellWindow w({1180, height});
        std::size_t seen = w.cycle.history().size();
        const auto title = w.h.find(gui_core::AccessRole::Button, "Rig");
        ASSERT_TRUE(title);
        for (int opening = 0; opening < 2; ++opening) {
            ASSERT_TRUE(w.h.click(gui_core::AccessRole::Button, "Rig"));
            w.h.frames(3);
            const auto first = w.h.find(gui_core::AccessRole::Button, "Save rig\u2026");
            ASSERT_TRUE(first) << height << ": the menu opens at its top (opening " << opening << ")";
            EXPECT_GE(first->bounds.min.y, title->bounds.max.y) << height;
            EXPECT_LE(first->bounds.max.y, height) << height;
            const auto quit = w.h.find(gui_core::AccessRole::Button, "Quit");
            EXPECT_TRUE(!quit || quit->bounds.min.y >= height) << height << ": the rows past the room scroll";
            // Scrolled down, then closed by the title: the next opening starts at the top again.
            w.h.move_to(gui_core::center(first->bounds));
            w.h.headless().wheel({0, -2000});
            w.h.frames(3);
            EXPECT_TRUE(w.h.find(gui_core::AccessRole::Button, "Quit")) << height << ": scrolled to the end";
            ASSERT_TRUE(w.h.click(gui_core::AccessRole::Button, "Rig"));
            w.h.frames(3);
            EXPECT_FALSE(w.h.find(gui_core::AccessRole::Button, "Save rig\u2026")) << height << ": closed";
            EXPECT_EQ(new_actions(w, seen), "") << height << ": the second click picks nothing";
        }
    }
}

// Escape from a menu opened with the pointer gives focus back to where it was, so Space then
// reaches the bypass shortcut instead of reopening the menu (and a second Space running Undo).
TEST(ShellMenus, SpaceAfterEscapeFromAPointerOpenedMenuBypasses) {
    ShellWindow w;
    w.cycle.set_window_shortcuts(true);
    w.undo_available = true;
    w.h.frames(2);
    std::size_t seen = w.cycle.history().size();
    ASSERT_TRUE(w.h.click(gui_core::AccessRole::Button, "Edit"));
    w.h.frames(2);
    ASSERT_TRUE(w.h.find(gui_core::AccessRole::Button, "Undo"));
    w.h.key(Key::Escape);
    w.h.frames(2);
    EXPECT_FALSE(w.h.find(gui_core::AccessRole::Button, "Undo"));
    w.h.key(Key::Space);
    w.h.frames(2);
    EXPECT_FALSE(w.h.find(gui_core::AccessRole::Button, "Undo")) << "Space does not reopen the menu";
    w.h.key(Key::Space);
    w.h.frames(2);
    EXPECT_EQ(new_actions(w, seen), "ToggleBypass\nToggleBypass\n");
}

}  // namespace
}  // namespace kestova::ui::shell
