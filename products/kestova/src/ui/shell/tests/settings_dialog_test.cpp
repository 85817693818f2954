// The settings dialog inside the window, opened through the shell: the body's rows and the
// actions they push, the hosted form, and the whole dialog as a golden in both themes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ecomp_testkit/golden_image.hpp"
#include "ui/shell/shell.hpp"
#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"
#include "ui/theme/product.hpp"

namespace kestova::ui::shell {
namespace settings_dialog_test {

using gui_core::AccessRole;
using testkit::actions_text;

struct Window {
    testkit::ViewFixture fx;
    std::optional<app::core::StreamInfo> stream;
    app::core::ThemeChoice theme_choice;
    ecomp::testkit::Harness h;
    testkit::FrameCycle cycle{h};
    explicit Window(ecomp::testkit::ThemeSetup theme = {})
        : theme_choice(ui::theme::palette::app_choice(theme.choice())), h(theme, {1180, 760}) {
        fx.devices = {{"system", "USB Interface"}, {"system", "HDMI Out"}};
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags& flags) {
            app::core::FrameView v = fx.view();
            if (stream) v.stream = &*stream;
            v.theme_choice = theme_choice;
            return shell::show(ui, v, flags);
        });
        cycle.committed().audio_settings_open = true;
        h.frames(3);
    }
};

TEST(SettingsDialog, TheShellShowsTheBodyAndItsActionsReachTheQueue) {
    Window w;
    for (const char* name :
         {"Input", "Output", "Sample rate", "Buffer", "Theme", "Accent", "Language", "Version 0.1.13"})
        EXPECT_TRUE(w.h.find(name)) << name;
    ASSERT_TRUE(w.h.click(AccessRole::RadioButton, "88200 Hz"));
    EXPECT_EQ(actions_text(w.cycle.applied()), "SetSampleRate 88200\n");
    ASSERT_TRUE(w.h.click(AccessRole::Button, "About this build"));
    EXPECT_EQ(actions_text(w.cycle.applied()), "SetAudioSettingsOpen false\nSetAboutOpen true\n");

    w.fx.host = app::core::kEditorUiPolicy;
    w.h.frames(2);
    EXPECT_TRUE(w.h.find("Audio engine"));
    EXPECT_TRUE(w.h.find("Host-managed"));
    EXPECT_FALSE(w.h.find("Input"));
    EXPECT_FALSE(w.h.find("Sample rate"));
}

// The settings dialog over the window in both themes, with a stream running. Compared only
// here; scripts/update-goldens writes them again.
void expect_golden(ecomp::testkit::ThemeSetup theme, const std::string& name) {
    Window w(theme);
    w.stream = app::core::StreamInfo{"JACK system", w.fx.requested_audio, 48000, 256};
    w.h.frames(40);  // past the dialog's fade-in
    ecomp::testkit::expect_matches_golden(w.h.render(), KESTOVA_TEST_DATA_DIR, name, KESTOVA_BUILD_DIR);
}

TEST(SettingsDialogGolden, Dark) { expect_golden({.dark = true}, "settings_dark"); }
TEST(SettingsDialogGolden, Light) { expect_golden({.dark = false}, "settings_light"); }

}  // namespace settings_dialog_test
}  // namespace kestova::ui::shell
