// The tuner dialog with its body, as the window shell puts them together: the readout without
// its heading, and a pick of the reference tuning kept in the UI flags.
#include <gtest/gtest.h>

#include "ui/dialogs/shells.hpp"
#include "ui/panels/tuner_body.hpp"
#include "ui/testkit/frame_cycle.hpp"
#include "ui/testkit/view_fixture.hpp"

namespace kestova::ui::shell {
namespace {

using dialogs::tuner_modal;
using gui_core::AccessRole;
using panels::tuner::tuner_body;

struct TunerDialog {
    testkit::ViewFixture fx;
    bool riff = false;
    ecomp::testkit::Harness h{{}, {900, 760}};
    testkit::FrameCycle cycle{h};
    TunerDialog() {
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags& flags) {
            app::core::ActionQueue q;
            app::core::FrameView v = fx.view();
            v.demo_riff_playing = riff;
            tuner_modal(ui.ctx(), flags, v.host, tuner_body(v, flags.tuner_reference), q);
            return q.take();
        });
        cycle.committed().tuner_open = true;
        h.frames(3);
    }
};

TEST(TunerBody, TheDialogShowsTheReadoutWithoutItsHeadingAndKeepsThePick) {
    TunerDialog t;
    EXPECT_TRUE(t.h.find("Chromatic Guitar Tuner"));
    EXPECT_FALSE(t.h.find("Guitar Tuner"));
    EXPECT_TRUE(t.h.find("Tuner needle no guitar input"));
    t.riff = true;  // a demo riff plays through the tuner too
    t.h.frames(2);
    EXPECT_TRUE(t.h.find("Tuner needle pluck an open string (B1\u2013E6)"));

    ASSERT_TRUE(t.h.click(AccessRole::RadioButton, "Drop C"));
    EXPECT_EQ(t.cycle.committed().tuner_reference, 2);
    EXPECT_TRUE(t.cycle.applied().empty());  // the tuning is a UI flag, not an action
    t.h.frames(2);
    EXPECT_TRUE(t.h.find("C2 (65Hz)"));
    EXPECT_TRUE(t.h.find("Chromatic Guitar Tuner"));  // still open
}

}  // namespace
}  // namespace kestova::ui::shell
