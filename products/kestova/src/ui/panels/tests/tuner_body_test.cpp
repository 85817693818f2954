// When the tuner dialog's body listens.
#include "ui/panels/tuner_body.hpp"

#include <gtest/gtest.h>

#include "ui/testkit/view_fixture.hpp"

namespace kestova::ui::panels::tuner {
namespace {

TEST(TunerBody, ListensToLiveInputOrAPlayingRiffUnlessAudioFails) {
    struct Case {
        bool input, riff;
        const char* problem;
        bool listening;
    };
    // The last row has both sources on, so only the audio problem can turn listening off there.
    const Case cases[] = {
        {true, false, nullptr, true},   {false, true, nullptr, true},           {true, true, nullptr, true},
        {false, false, nullptr, false}, {true, true, "No input device", false},
    };
    for (const Case& c : cases) {
        testkit::ViewFixture fx;
        fx.input_available = c.input;
        // A null problem leaves the fixture's own value in place.
        if (c.problem) fx.audio_problem = c.problem;
        app::core::FrameView v = fx.view();
        // The riff flag is set on the finished view, while input and problem are set on the
        // fixture before view() is called.
        v.demo_riff_playing = c.riff;
        EXPECT_EQ(tuner_listening(v), c.listening) << c.input << c.riff << (c.problem != nullptr);
    }
}

}  // namespace
}  // namespace kestova::ui::panels::tuner
