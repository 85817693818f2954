// The product's dialogs over the application's frame cycle: one close action however the user
// closes, texts that follow the language while open, the hosted variants, the save-rig title.
#include <gtest/gtest.h>

#include "ecomp/i18n.hpp"
#include "ui/dialogs/shells.hpp"
#include "ui/testkit/frame_cycle.hpp"

namespace kestova::ui::dialogs {
namespace {

using app::core::Action;
using ecomp::testkit::Harness;
using gui_core::AccessRole;
using gui_core::Key;
using testkit::actions_text;
using testkit::FrameCycle;

// The body has no buttons, so any button a test finds here comes from the dialog around it.
const Body kStubBody = [](gui_core::Ui& ui) { ui.label("Body"); };

// Runs one dialog function over a frame cycle and hands itself to it, so a test can change hosted
// or rig_state between frames and the next run sees the new value. The constructor already runs
// frames, but with the open flags still clear.
struct Rig {
    Harness h{{}, {900, 700}};
    FrameCycle cycle{h};
    bool hosted = false;
    std::uint8_t rig_state = 2;
    explicit Rig(std::function<void(gui_core::Ui&, app::core::UiFlags&, app::core::ActionQueue&, Rig&)> show) {
        cycle.set_show([this, show](gui_core::Ui& ui, app::core::UiFlags& flags) {
            app::core::ActionQueue q;
            show(ui, flags, q, *this);
            return q.take();
        });
        h.frames(3);
    }
};

// Gives the tuner dialog the signature that Rig expects and turns hosted into a policy on each
// run.
void tuner(gui_core::Ui& ui, app::core::UiFlags& f, app::core::ActionQueue& q, Rig& r) {
    tuner_modal(ui.ctx(), f, (r.hosted ? app::core::kEditorUiPolicy : app::core::kStandaloneUiPolicy), kStubBody, q);
}

// Both ways of closing have to land in the same frame for this check to mean anything; two closes
// spread over two frames would pass unnoticed.
TEST(DialogShells, EscapeAndCloseClickInOneFrameQueueOneClose) {
    Rig r(tuner);
    r.cycle.committed().tuner_open = true;
    r.h.frames(3);
    const auto close = r.h.find(AccessRole::Button, "Close");
    ASSERT_TRUE(close);
    r.h.move_to(gui_core::center(close->bounds));
    r.h.headless().press();
    r.h.frame();
    // The press had a frame of its own. The release that completes the click and the Escape key
    // are both sent before the next frame, so the dialog meets them together and must still queue
    // a single action.
    r.h.headless().release();
    r.h.headless().key(Key::Escape);
    r.h.frame();
    EXPECT_EQ(actions_text(r.cycle.applied()), "SetTunerOpen false\n");
}

// The tuner flag is set and stays set; the policy alone keeps the dialog away. Escape must then
// queue nothing, since no dialog is there to close.
TEST(DialogShells, TunerIsNeverShownHosted) {
    Rig r(tuner);
    r.cycle.committed().tuner_open = true;
    r.hosted = true;
    r.h.frames(2);
    EXPECT_FALSE(r.h.find("Chromatic Guitar Tuner"));
    r.h.key(Key::Escape);
    EXPECT_TRUE(r.cycle.applied().empty());
}

TEST(DialogShells, LanguageSwitchRetitlesWithoutClosing) {
    Rig r(tuner);
    r.cycle.committed().tuner_open = true;
    r.h.frames(2);
    EXPECT_TRUE(r.h.find("Chromatic Guitar Tuner"));
    // Texts are chosen again on each draw, so one frame is enough to change the title and the
    // close button, and no close action may come of it.
    ecomp::i18n::set_language(r.h.ctx(), ecomp::Language::ChineseSimplified);
    r.h.frame();
    EXPECT_TRUE(r.h.find("吉他半音调音器"));
    EXPECT_TRUE(r.h.find(AccessRole::Button, "关闭"));
    EXPECT_TRUE(r.cycle.applied().empty());
}

TEST(DialogShells, SettingsSubtitleFollowsHostedAndClosesWithItsAction) {
    Rig r([](gui_core::Ui& ui, app::core::UiFlags& f, app::core::ActionQueue& q, Rig& rig) {
        settings_dialog(ui.ctx(), f.audio_settings_open,
                        (rig.hosted ? app::core::kEditorUiPolicy : app::core::kStandaloneUiPolicy), kStubBody, q);
    });
    r.cycle.committed().audio_settings_open = true;
    r.h.frames(2);
    EXPECT_TRUE(r.h.find("Audio interface, clock, buffer latency and appearance"));
    // The policy changes while the dialog is open, and the subtitle must follow in the next frame.
    r.hosted = true;
    r.h.frame();
    EXPECT_TRUE(r.h.find("Window appearance, accent and build info"));
    r.h.key(Key::Escape);
    EXPECT_EQ(actions_text(r.cycle.applied()), "SetAudioSettingsOpen false\n");
}

TEST(DialogShells, SaveRigTitleByRigState) {
    struct Case {
        std::uint8_t state;
        const char* title;
        const char* subtitle;
    };
    constexpr Case kCases[] = {
        {0, "Save rig", "Factory rig · read-only; enter a name for your copy"},
        {1, "Update rig", "Your save · overwrite with Save or enter a new name"},
        {2, "Save rig", "Not saved yet · name this rig and press Save rig"},
    };
    // A new Rig per state keeps the close of one case from reaching the next. The state is set
    // before the open flag, so the dialog is never drawn with the default 2 in place of the case's
    // value.
    for (const Case& c : kCases) {
        Rig r([](gui_core::Ui& ui, app::core::UiFlags& f, app::core::ActionQueue& q, Rig& rig) {
            save_rig_dialog(ui.ctx(), f, rig.rig_state, kStubBody, q);
        });
        r.rig_state = c.state;
        r.cycle.committed().save_dialog_open = true;
        r.h.frames(2);
        EXPECT_TRUE(r.h.find(c.title)) << int(c.state);
        EXPECT_TRUE(r.h.find(c.subtitle)) << int(c.state);
        // This button belongs to the dialog, not to the stub body: its close text reads "Cancel"
        // where the tuner has "Close".
        ASSERT_TRUE(r.h.click(AccessRole::Button, "Cancel"));
        EXPECT_EQ(actions_text(r.cycle.applied()), "SetSaveRigDialogOpen false\n");
    }
    EXPECT_EQ(save_rig_texts(true, 1).title, "更新音色");
}

// No action queue is involved: the dialog itself must clear the caller's bool. The About dialog is
// drawn in the same pass, and Escape must still reach the settings dialog drawn after it.
TEST(DialogShells, BareModalClearsTheCallersFlag) {
    Harness h;
    bool open = true;
    int shown = 0;
    h.set_ui([&](gui_core::Ui& ui) {
        const ecomp::ModalOutcome out = about_options(about_texts(false)).show(ui.ctx(), kStubBody);
        (void)out;
        // A panel with a right edge above zero is taken as proof that the dialog was really laid
        // out while the flag was set.
        if (settings_modal(ui.ctx(), open, app::core::kStandaloneUiPolicy, kStubBody).panel_rect.max.x > 0) ++shown;
    });
    h.frames(3);
    EXPECT_GT(shown, 0);
    h.key(Key::Escape);
    EXPECT_FALSE(open);
}

}  // namespace
}  // namespace kestova::ui::dialogs
