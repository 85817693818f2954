// The window's dialogs open with their bodies: About from the settings' "About this build", the
// save-rig dialog over the loaded rig.
#include <gtest/gtest.h>

#include "ui/shell/shell.hpp"
#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"

namespace kestova::ui::shell {
namespace {

using gui_core::AccessRole;
using testkit::actions_text;

// The whole shell in one window. Actions are collected but not carried out, so a dialog opens only
// when a test sets its flag or calls apply().
struct Window {
    testkit::ViewFixture fx;
    std::string folder = "/home/player/.local/share/kestova/presets";
    ecomp::testkit::Harness h{{}, {1180, 760}};
    testkit::FrameCycle cycle{h};
    Window() {
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags& flags) {
            app::core::FrameView v = fx.view();
            // A known folder, so that the About body can be checked for this very path.
            v.presets_folder = folder;
            return shell::show(ui, v, flags);
        });
        h.frames(2);
    }
    // Applies the dialog flags the last frame asked for, as the application would.
    void apply() {
        // Only the two dialog flags are taken over; other actions are passed by. The frames run
        // afterwards replace the applied actions, so a test has to check those before calling
        // this.
        for (const app::core::Action& a : cycle.applied()) {
            if (const auto* s = std::get_if<app::core::Action::SetAudioSettingsOpen>(&a.value))
                cycle.committed().audio_settings_open = s->open;
            if (const auto* s = std::get_if<app::core::Action::SetAboutOpen>(&a.value))
                cycle.committed().about_open = s->open;
        }
        h.frames(3);
    }
};

TEST(ShellDialogs, AboutThisBuildLeavesTheSettingsForTheAboutBody) {
    Window w;
    w.cycle.committed().audio_settings_open = true;
    w.h.frames(3);
    ASSERT_TRUE(w.h.click(AccessRole::Button, "About this build"));
    // Closing the settings comes first, then opening About, so the two dialogs are not both asked
    // to be open.
    EXPECT_EQ(actions_text(w.cycle.applied()), "SetAudioSettingsOpen false\nSetAboutOpen true\n");
    w.apply();
    // The button belongs to the settings body, so its absence shows that the settings have gone.
    EXPECT_FALSE(w.h.find(AccessRole::Button, "About this build"));
    EXPECT_TRUE(w.h.find("Packaged direct build"));
    EXPECT_TRUE(w.h.find(w.folder));
    ASSERT_TRUE(w.h.click(AccessRole::Button, "Open folder"));
    EXPECT_EQ(actions_text(w.cycle.applied()), "OpenPresetsFolder\n");
}

TEST(ShellDialogs, SaveRigDialogSummarisesTheLoadedRig) {
    Window w;
    w.cycle.committed().save_dialog_open = true;
    w.h.frames(3);
    EXPECT_TRUE(w.h.find(w.fx.rig_name));
    EXPECT_TRUE(w.h.find(AccessRole::TextInput, "Rig name"));
    // The fixture's rig has no unsaved changes, so the summary carries no such mark.
    EXPECT_FALSE(w.h.find("edited"));
    // Stops the test if the button is missing, since the next line reads through the result.
    ASSERT_TRUE(w.h.find(AccessRole::Button, "Save rig"));
    EXPECT_TRUE(w.h.find(AccessRole::Button, "Save rig")->disabled) << "a factory rig needs a new name";
}

}  // namespace
}  // namespace kestova::ui::shell
